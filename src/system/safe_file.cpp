#include "system/safe_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Asked of open() for a new file; the umask takes from it what the player
// wants taken.
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t PERMISSION_BITS = 07777;
// A temporary file is named for the file it replaces and for what made it
// (.NAME.discs-partial-XXXXXX, hidden beside NAME), so that a player who
// finds one knows whose it is, and only the game's are ever removed.
constexpr const char* TEMP_MARK = ".discs-partial-";
constexpr char HIDDEN = '.';
// Older versions named them NAME.partial-XXXXXX (the renderer with no
// NAME); those left behind are removed as the new ones are.
constexpr const char* OLD_TEMP_MARK = ".partial-";
constexpr const char* TEMP_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TEMP_RANDOM_LENGTH = 6;
constexpr int TEMP_NAME_TRIES = 100;
// The longest name a folder holds: a longer NAME is cut in the temporary
// file's name, which never has to be taken back to NAME.
constexpr std::size_t MAX_NAME_LENGTH = NAME_MAX;
// A store takes milliseconds and a render writes to its file all the time;
// a temporary file untouched this long belongs to no store or render still
// under way, even one of another game running in the same folder.
constexpr time_t STALE_TEMP_SECONDS = 60 * 60;
// As many links as the kernel follows before it gives up with ELOOP.
constexpr int MAX_LINK_HOPS = 40;
constexpr std::int64_t NS_PER_S = 1000000000;

// name in the folder of path.
std::string beside(const std::string& path, const std::string& name)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::string folder_of(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool read_link(const std::string& path, std::string& target)
{
    std::string buffer(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
        return false;
    target.assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

// The file that writing to path would change: path itself, or the end of
// its chain of symbolic links (which need not exist yet). False for a loop.
bool file_behind_links(const std::string& path, std::string& file)
{
    file = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat st;
        if (lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string target;
        if (!read_link(file, target))
            return false;
        file = target[0] == '/' ? target : beside(file, target);
    }
    return false;
}

// Why an existing file that is no plain file is not replaced.
int not_plain_error(const struct stat& st)
{
    return S_ISDIR(st.st_mode) ? EISDIR : EPERM;
}

// What replacing a file must know of the file there now.
struct Replaced {
    std::string file; // the file behind path's links
    bool exists = false;
    mode_t mode = 0;  // an existing file's permission bits
};

// Whether opening path for writing would be allowed: a missing file may be
// created, an existing one must be a plain file this process may write.
bool may_replace(const std::string& path, Replaced& replaced)
{
    if (!file_behind_links(path, replaced.file)) {
        errno = ELOOP;
        return false;
    }
    struct stat st;
    replaced.exists = stat(replaced.file.c_str(), &st) == 0;
    if (!replaced.exists)
        return errno == ENOENT;
    // Looked at before opening: opening a FIFO to write fails for want of a
    // reader, which would say nothing of why.
    if (!S_ISREG(st.st_mode)) {
        errno = not_plain_error(st);
        return false;
    }
    int fd = open(replaced.file.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    replaced.mode = st.st_mode & PERMISSION_BITS;
    if (!plain)
        errno = not_plain_error(st);
    return plain;
}

// The start of the name of a temporary file that replaces file, in file's
// folder; six random letters or digits complete it.
std::string temp_prefix(const std::string& file)
{
    std::string name = name_of(file);
    const std::size_t room = MAX_NAME_LENGTH - 1 - std::char_traits<char>::length(TEMP_MARK) - TEMP_RANDOM_LENGTH;
    return beside(file, HIDDEN + name.substr(0, room) + TEMP_MARK);
}

// Creates a temporary file named prefix and six random letters or digits,
// under a name no other file has. Made by open() rather than mkstemp() so
// that a new file's mode follows the umask; an existing file's mode it
// takes over.
int create_temp(const std::string& prefix, const Replaced& replaced, std::string& temp)
{
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> letter(0, std::char_traits<char>::length(TEMP_LETTERS) - 1);
    for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
        temp = prefix;
        for (std::size_t i = 0; i < TEMP_RANDOM_LENGTH; ++i)
            temp += TEMP_LETTERS[letter(random)];
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd >= 0 && replaced.exists && fchmod(fd, replaced.mode) != 0) {
            int why = errno;
            close(fd);
            unlink(temp.c_str());
            errno = why;
            return -1;
        }
        return fd;
    }
    return -1;
}

bool write_all(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ends_in_temp_letters(const std::string& name, std::size_t start)
{
    if (name.size() != start + TEMP_RANDOM_LENGTH)
        return false;
    for (std::size_t i = start; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

bool has_mark_before_letters(const std::string& name, const std::string& mark)
{
    if (name.size() < mark.size() + TEMP_RANDOM_LENGTH)
        return false;
    const std::size_t at = name.size() - TEMP_RANDOM_LENGTH - mark.size();
    return name.compare(at, mark.size(), mark) == 0 && ends_in_temp_letters(name, at + mark.size());
}

// A temporary file of any replacement in the folder, or one an older
// version left: its own file's (NAME.partial-XXXXXX) or a render's
// (.partial-XXXXXX).
bool is_temp_name(const std::string& name, const std::string& replaced_name)
{
    if (name[0] == HIDDEN && has_mark_before_letters(name, TEMP_MARK))
        return true;
    for (const std::string& old_prefix : {replaced_name + OLD_TEMP_MARK, std::string(OLD_TEMP_MARK)})
        if (name.compare(0, old_prefix.size(), old_prefix) == 0 && ends_in_temp_letters(name, old_prefix.size()))
            return true;
    return false;
}

bool is_stale_plain_file(int folder_fd, const char* name, time_t now)
{
    struct stat st;
    return fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           now - st.st_mtime >= STALE_TEMP_SECONDS;
}

void sync_folder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

void remove_stale_temp_files(const std::string& path)
{
    DIR* folder = opendir(folder_of(path).c_str());
    if (!folder)
        return;
    const std::string replaced_name = name_of(path);
    const time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(folder))
        if (is_temp_name(entry->d_name, replaced_name) && is_stale_plain_file(dirfd(folder), entry->d_name, now))
            unlinkat(dirfd(folder), entry->d_name, 0);
    closedir(folder);
}

bool replace_file(const char* path, const std::vector<unsigned char>& bytes)
{
    Replaced replaced;
    if (!may_replace(path, replaced))
        return false;
    remove_stale_temp_files(replaced.file);
    std::string temp;
    int fd = create_temp(temp_prefix(replaced.file), replaced, temp);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), replaced.file.c_str()) == 0;
    if (!ok) {
        int why = errno;
        unlink(temp.c_str());
        errno = why;
        return false;
    }
    sync_folder(folder_of(replaced.file));
    return true;
}

namespace {

constexpr const char* UNREADABLE_MARK = ".unreadable-";
// More files set aside in one second than any player makes.
constexpr int MAX_ASIDE_TRIES = 1000;

// Whether what stands at path reads as a file of the kind: a plain file, or
// a chain of links that ends in one, whose bytes read as one.
bool reads_as(const std::string& path, const FileKind& kind)
{
    std::string file;
    std::vector<unsigned char> bytes;
    return file_behind_links(path, file) && read_plain_file(file.c_str(), kind.max_bytes + 1, bytes) &&
           bytes.size() <= kind.max_bytes && kind.reads(bytes);
}

bool entry_exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Renames what stands at path (a link itself, not its target) to a name no
// other file has; the new name, or empty when it could not be moved.
std::string move_aside(const std::string& path)
{
    const std::string stem = path + UNREADABLE_MARK + std::to_string(std::time(nullptr));
    for (int nth = 0; nth < MAX_ASIDE_TRIES; ++nth) {
        const std::string aside = nth == 0 ? stem : stem + "-" + std::to_string(nth);
        if (entry_exists(aside))
            continue;
        return rename(path.c_str(), aside.c_str()) == 0 ? aside : "";
    }
    errno = EEXIST;
    return "";
}

} // namespace

OwnFileReplacement replace_own_file(const char* path, const std::vector<unsigned char>& bytes, const FileKind& kind)
{
    OwnFileReplacement result;
    if (entry_exists(path) && !reads_as(path, kind)) {
        result.moved_aside = move_aside(path);
        if (result.moved_aside.empty())
            return result;
    }
    result.replaced = replace_file(path, bytes);
    return result;
}

std::string moved_aside_notice(const std::string& path, const FileKind& kind, const std::string& moved_aside)
{
    return path + " did not read as " + kind.name + ", so it was not written over: it is now " + moved_aside;
}

namespace {

// The temporary file of the replacement under way, for the signal handler.
const char* volatile interrupted_temp = nullptr;
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction signal_actions_before[sizeof(CLEANUP_SIGNALS) / sizeof(CLEANUP_SIGNALS[0])];

extern "C" void remove_temp_and_end(int signal_number)
{
    if (const char* temp = interrupted_temp)
        unlink(temp);
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// A signal the process ignores (a run under nohup) stays ignored.
void clean_up_on_signals(const char* temp)
{
    interrupted_temp = temp;
    struct sigaction action {};
    action.sa_handler = remove_temp_and_end;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i) {
        sigaction(CLEANUP_SIGNALS[i], nullptr, &signal_actions_before[i]);
        if (signal_actions_before[i].sa_handler != SIG_IGN)
            sigaction(CLEANUP_SIGNALS[i], &action, nullptr);
    }
}

void stop_cleaning_up()
{
    for (std::size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i)
        sigaction(CLEANUP_SIGNALS[i], &signal_actions_before[i], nullptr);
    interrupted_temp = nullptr;
}

} // namespace

ReplacementFile::ReplacementFile(const std::string& path)
{
    Replaced replaced;
    if (!may_replace(path, replaced))
        return;
    path_ = replaced.file;
    remove_stale_temp_files(path_);
    // A signal between making the file and taking the signals would leave
    // it: they wait until the handler is in place.
    sigset_t cleanup_signals;
    sigset_t mask_before;
    sigemptyset(&cleanup_signals);
    for (int signal_number : CLEANUP_SIGNALS)
        sigaddset(&cleanup_signals, signal_number);
    pthread_sigmask(SIG_BLOCK, &cleanup_signals, &mask_before);
    fd_ = create_temp(temp_prefix(path_), replaced, temp_);
    if (fd_ >= 0)
        clean_up_on_signals(temp_.c_str());
    pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
}

ReplacementFile::~ReplacementFile()
{
    abandon();
}

void ReplacementFile::abandon()
{
    if (fd_ < 0)
        return;
    close(fd_);
    fd_ = -1;
    unlink(temp_.c_str());
    stop_cleaning_up();
}

bool ReplacementFile::write(const void* data, std::size_t size)
{
    return ok() && write_all(fd_, data, size);
}

std::int64_t ReplacementFile::seek(std::int64_t offset, int whence)
{
    return ok() ? lseek(fd_, offset, whence) : -1;
}

std::int64_t ReplacementFile::size() const
{
    struct stat st;
    return ok() && fstat(fd_, &st) == 0 ? st.st_size : -1;
}

bool ReplacementFile::commit()
{
    if (!ok())
        return false;
    bool renamed = fsync(fd_) == 0;
    renamed = close(fd_) == 0 && renamed;
    fd_ = -1;
    renamed = renamed && rename(temp_.c_str(), path_.c_str()) == 0;
    const int why = errno;
    if (!renamed)
        unlink(temp_.c_str());
    stop_cleaning_up();
    errno = why;
    if (renamed)
        sync_folder(folder_of(path_));
    return renamed;
}

std::string not_plain_file(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ELOOP ? "it is a loop of symbolic links" : "";
    if (S_ISREG(st.st_mode))
        return "";
    const char* kind = S_ISDIR(st.st_mode)                             ? "a folder"
                       : S_ISFIFO(st.st_mode)                          ? "a FIFO"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)    ? "a device"
                       : S_ISSOCK(st.st_mode)                          ? "a socket"
                                                                       : "something else";
    return std::string("it is ") + kind + ", not a file";
}

std::string read_problem(const char* path)
{
    std::string kind = not_plain_file(path);
    if (!kind.empty())
        return kind;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return "";
    }
    return errno == ENOENT ? "there is no such file" : std::string("it cannot be read: ") + std::strerror(errno);
}

bool read_plain_file(const char* path, std::size_t max_bytes, std::vector<unsigned char>& bytes)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    bytes.resize(max_bytes);
    std::size_t done = 0;
    while (done < max_bytes) {
        ssize_t n = read(fd, bytes.data() + done, max_bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    close(fd);
    return true;
}

bool FileIdentity::operator==(const FileIdentity& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified_ns == other.modified_ns && changed_ns == other.changed_ns;
}

bool nothing_at(const char* path)
{
    struct stat st;
    return lstat(path, &st) != 0 && errno == ENOENT;
}

FileIdentity file_identity(const char* path)
{
    FileIdentity identity;
    struct stat st;
    if (stat(path, &st) != 0)
        return identity;
    identity.exists = true;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modified_ns = std::int64_t{st.st_mtim.tv_sec} * NS_PER_S + st.st_mtim.tv_nsec;
    identity.changed_ns = std::int64_t{st.st_ctim.tv_sec} * NS_PER_S + st.st_ctim.tv_nsec;
    return identity;
}
