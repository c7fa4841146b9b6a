/*
 * Replaces and reads files through raw descriptors. A replacement checks the target, fills and
 * flushes a temporary beside it, renames that over the target, then flushes the folder. Any
 * failure up to and including the rename returns false.
 */
#include "platform/safe_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t NEW_FILE_MODE = 0644;

// Whether opening path for writing would be allowed: a missing file may be
// created, an existing one must be a plain file this process may write.
bool may_replace(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ENOENT;
    // Without O_TRUNC the old contents survive this test; O_NONBLOCK keeps a pipe without a reader
    // from stalling it.
    int fd = open(path, O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return plain;
}

bool write_all(int fd, const std::vector<unsigned char>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may be short: 300 of 1000 bytes taken leaves 700 for the next round.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string folder_of(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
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

bool replace_file(const char* path, const std::vector<unsigned char>& bytes)
{
    if (!may_replace(path))
        return false;
    std::string temp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    // mkstemp makes the file private to its owner, so the mode is widened here.
    bool ok = fchmod(fd, NEW_FILE_MODE) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
    // close stands first so that it runs even after a failure.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // The new name lives in the folder, which needs its own flush to survive a power cut.
    sync_folder(folder_of(path));
    return true;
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
    // Reading 10 bytes with room for 64 cuts off the 54 unused ones.
    bytes.resize(done);
    close(fd);
    return true;
}
