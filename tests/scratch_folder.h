#ifndef DISCS_TESTS_SCRATCH_FOLDER_H
#define DISCS_TESTS_SCRATCH_FOLDER_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A fresh folder under /tmp for one test, removed with everything in it.
// Others may enter it (0755), so that a test can look at it as a user
// without root's way past permissions.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/discs-files-test-XXXXXX";
        if (!mkdtemp(pattern) || chmod(pattern, 0755) != 0)
            throw std::runtime_error("cannot make a scratch folder");
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        // Folders a test made read-only must take their files' removal.
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs check in a child process as a user without root's way past
// permissions (nobody, when the tests run as root), so that a folder without
// write permission cannot be written. Returns whether check held.
template <typename Check>
bool holds_for_plain_user(Check check)
{
    constexpr uid_t NOBODY = 65534;
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif
