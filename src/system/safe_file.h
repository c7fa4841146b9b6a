#ifndef DISCS_SYSTEM_SAFE_FILE_H
#define DISCS_SYSTEM_SAFE_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Replaces the file at path with bytes, whole or not at all: the bytes go to
// a temporary file in the same folder, are flushed to the disk and only then
// renamed over the old file. A full disk, a write error or a kill half-way
// leaves the old file as it was. A file that exists but may not be written
// (or is no plain file) is left alone. Returns whether the file was replaced;
// when it was not, errno says why.
// What the player set up stays: the new file keeps an existing file's
// permission bits (a new file's follow the umask), and when path is a
// symbolic link its target is replaced, in the target's folder, so the link
// stays a link.
// A kill leaves the temporary file (.NAME.discs-partial-XXXXXX, hidden
// beside the file NAME it replaces) behind; a later replacement of any file
// in that folder removes it once it is an hour old.
bool replace_file(const char* path, const std::vector<unsigned char>& bytes);

// A kind of file the game keeps as its own (a replay, an index, its
// settings): how large one can be, and whether bytes read as one.
struct FileKind {
    // What one is called, for the player ("a replay").
    const char* name = "";
    std::size_t max_bytes = 0;
    std::function<bool(const std::vector<unsigned char>& bytes)> reads;
};

// What a replacement of one of the game's own files did besides: the name
// what stood in its place was moved to, empty when nothing was.
struct OwnFileReplacement {
    bool replaced = false;
    std::string moved_aside;
};

// replace_file() for a file the game keeps as its own, which writes over
// nothing the game cannot read as that kind: what stands at path and does
// not read as one (another program's file, a text, a FIFO, a folder, a
// link to any of those or to nothing) is first moved aside, as
// NAME.unreadable-DATE beside it (DATE in seconds since 1970, -N added
// when that name is taken), and a new file is made in its place. A link is
// moved aside itself, so that its target is never opened for writing; a
// link to a file of the kind is followed as replace_file() follows it. When
// it fails, errno says why.
OwnFileReplacement replace_own_file(const char* path, const std::vector<unsigned char>& bytes, const FileKind& kind);

// What to tell the player of a file moved aside by replace_own_file().
std::string moved_aside_notice(const std::string& path, const FileKind& kind, const std::string& moved_aside);

// Removes from path's folder the temporary files that replacements of any
// file there left behind (a kill or a crash part-way) and that nobody has
// written to for an hour, and those older versions left, named
// NAME.partial-XXXXXX (for path's NAME) or .partial-XXXXXX. Only plain
// files of those names go; every replacement does this first.
void remove_stale_temp_files(const std::string& path);

// Reads at most max_bytes of a plain file into bytes. False when the file
// cannot be opened or is not a plain file (a folder, a pipe, a device), so
// that nothing here ever blocks or reads without end.
bool read_plain_file(const char* path, std::size_t max_bytes, std::vector<unsigned char>& bytes);

// What keeps path from being a plain file, in words for the player that
// follow its name ("it is a folder, not a file", "it is a FIFO, not a
// file", "it is a device, not a file", "it is a socket, not a file", "it is
// a loop of symbolic links"); empty when it is a plain file or there is
// nothing there.
std::string not_plain_file(const char* path);

// Why path cannot be read as a plain file, in words for the player that
// follow its name: what stands there instead (as not_plain_file() says),
// "there is no such file", or "it cannot be read: " and the system's reason;
// empty when it can be.
std::string read_problem(const char* path);

// A file made as it goes (a render too long to hold in memory) that takes
// the place of path only once it is whole. Its bytes go to a temporary file
// in path's folder named as replace_file() names it (NAME cut short when it
// is too long for the folder, so that any name the folder allows can be
// replaced), after stale ones are removed; commit() flushes it to the
// disk and renames it over path. Whatever ends it before commit() removes
// the temporary file: a failure, the destructor, and SIGINT, SIGTERM or
// SIGHUP while it is open (these then end the process as they would have).
// Only a kill or a crash can leave it behind. One at a time per process.
// Permissions and symbolic links are kept as replace_file() keeps them.
class ReplacementFile {
public:
    // Whether it could be opened tells ok(): path must be a plain file this
    // process may write, or none, in a folder it may write.
    explicit ReplacementFile(const std::string& path);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    bool ok() const { return fd_ >= 0; }
    // The temporary file, for a writer that reads back what it wrote.
    const std::string& temp_path() const { return temp_; }

    bool write(const void* data, std::size_t size);
    // lseek() on the temporary file: the new offset, or -1.
    std::int64_t seek(std::int64_t offset, int whence);
    std::int64_t size() const;
    // Flushes, renames over path; false (and nothing left) when that fails.
    bool commit();

private:
    std::string path_;
    std::string temp_;
    int fd_ = -1;

    void abandon();
};

// What tells one state of a file from another: which file it is (a
// replacement by rename is another), its size and when its bytes or its
// entry last changed. A file that is not there has an identity too.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identity of the file at path now, links followed.
FileIdentity file_identity(const char* path);

// Whether nothing at all stands at the path, not even a link to nowhere.
bool nothing_at(const char* path);

#endif
