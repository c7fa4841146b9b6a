/*
 * Finds the player's folders by the XDG rule, makes them, guards the store with a lock file and
 * brings in files kept elsewhere. Finding is apart from making: the path functions only work on
 * the values given them, and open_data_folder(path) makes the folder and tries it out, lock file
 * included. carry_files_over() needs a folder found usable that way, and holds the store lock
 * while carry() deals with each file in turn. Failures to open a folder or its lock travel as text
 * for the player, where empty means none.
 */
#include "system/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/safe_file.h"

namespace {

constexpr const char* FOLDER_NAME = "discs";
constexpr const char* HOME_DATA_FOLDER = "/.local/share";
constexpr const char* HOME_CONFIG_FOLDER = "/.config";
constexpr const char* SET_ASIDE_SUFFIX = ".old";
// XDG asks for the folders it makes to be the player's alone.
constexpr mode_t NEW_FOLDER_MODE = 0700;
constexpr mode_t LOCK_FILE_MODE = 0600;

bool names_absolute_folder(const char* path)
{
    return path && path[0] == '/';
}

// Reads errno, so it must come right after the call that failed, before another can change it.
std::string reason(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// mkdir -p: each missing folder on the way, then the whole must be a folder.
std::string make_folders(const std::string& path)
{
    // Starting at 1 skips the root's slash: /a/b/c makes /a, then /a/b. Failures are passed over
    // here, as most parents exist already; a parent that is truly missing makes the mkdir of the
    // whole path fail below.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), NEW_FOLDER_MODE);
    // EEXIST also comes back when a plain file or a dangling link has the name, hence the stat()
    // after it.
    if (mkdir(path.c_str(), NEW_FOLDER_MODE) != 0 && errno != EEXIST)
        return reason("cannot make " + path);
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return reason("cannot make " + path);
    if (!S_ISDIR(st.st_mode))
        return path + " is not a folder";
    return "";
}

bool is_plain_file(const std::string& path, off_t& size)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = st.st_size;
    return true;
}

bool read_whole_file(const std::string& path, std::vector<unsigned char>& bytes)
{
    off_t size = 0;
    // A count other than the size just looked up means the file was not read whole, and such a
    // copy must not take the original's place.
    return is_plain_file(path, size) && read_plain_file(path.c_str(), static_cast<std::size_t>(size), bytes) &&
           bytes.size() == static_cast<std::size_t>(size);
}

bool exists(const std::string& path)
{
    struct stat st;
    // lstat() does not follow links, so a dangling link counts as something there and is not
    // written over.
    return lstat(path.c_str(), &st) == 0;
}

bool same_folder(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    // Device and inode tell one folder reached by two spellings or through a link. A folder that
    // cannot be looked up equals none.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string with_score(const std::string& path, const CarriedFile& file)
{
    return file.score ? path + " (score " + std::to_string(file.score(path)) + ")" : path;
}

bool replace_kept(const std::string& kept, const std::vector<unsigned char>& moving, const CarriedFile& file)
{
    return file.kind ? replace_own_file(kept.c_str(), moving, *file.kind).replaced : replace_file(kept.c_str(), moving);
}

// One file from old to kept, as carry_files_over() describes; what to say,
// or "" when nothing was done.
std::string carry(const std::string& old, const std::string& kept, const CarriedFile& file)
{
    std::vector<unsigned char> moving;
    std::string aside = old + SET_ASIDE_SUFFIX;
    // A file set aside earlier would be overwritten below, so its presence stops the move before
    // anything is touched.
    if (!read_whole_file(old, moving) || exists(aside))
        return "";
    if (!exists(kept)) {
        if (!replace_file(kept.c_str(), moving))
            return "";
        // Only after the copy is in place: a failure before this leaves the old file where it was.
        unlink(old.c_str());
        return "Moved " + old + " to " + kept;
    }
    // A tie keeps the data folder's file.
    if (file.score && file.score(old) > file.score(kept)) {
        // Put into words before the files change, as with_score() reads the score from the file at
        // that path.
        std::string said = "Moved " + with_score(old, file) + " to " + kept + "; the lower one there, " +
                           with_score(kept, file) + ", is now " + aside;
        std::vector<unsigned char> lower;
        // The order keeps both games on disk throughout: the lower one is copied aside before its
        // place is taken, and the old file goes last. The first step to fail skips the rest.
        if (!read_whole_file(kept, lower) || !replace_file(aside.c_str(), lower) || !replace_kept(kept, moving, file))
            return "";
        unlink(old.c_str());
        return said;
    }
    std::string said = "Kept " + with_score(kept, file) + "; " + with_score(old, file) + " is now " + aside;
    return rename(old.c_str(), aside.c_str()) == 0 ? said : "";
}

// HOME, or where the system's account of the player says home is when HOME
// is not set, as a shell's ~ does.
const char* home_folder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return home;
    // The entry is the C library's own storage, which a later account lookup may overwrite, so the
    // result is for use at once.
    const passwd* account = getpwuid(getuid());
    return account ? account->pw_dir : nullptr;
}

// The XDG rule for a base folder: the variable's folder when it names an
// absolute one, else the default below home.
std::string xdg_folder_path(const char* xdg_home, const char* home, const char* below_home)
{
    // With /data in the variable the folder is /data/discs; with a relative path there and /home/p
    // as home, the data folder is /home/p/.local/share/discs.
    if (names_absolute_folder(xdg_home))
        return std::string(xdg_home) + "/" + FOLDER_NAME;
    if (names_absolute_folder(home))
        return std::string(home) + below_home + "/" + FOLDER_NAME;
    return "";
}

} // namespace

std::string data_folder_path(const char* xdg_data_home, const char* home)
{
    return xdg_folder_path(xdg_data_home, home, HOME_DATA_FOLDER);
}

std::string config_folder_path(const char* xdg_config_home, const char* home)
{
    return xdg_folder_path(xdg_config_home, home, HOME_CONFIG_FOLDER);
}

DataFolder open_data_folder()
{
    return open_data_folder(data_folder_path(std::getenv("XDG_DATA_HOME"), home_folder()));
}

DataFolder find_config_folder()
{
    DataFolder folder{config_folder_path(std::getenv("XDG_CONFIG_HOME"), home_folder()), ""};
    if (folder.path.empty())
        folder.problem = "no folder to keep them in: neither XDG_CONFIG_HOME nor HOME names one";
    return folder;
}

DataFolder open_config_folder()
{
    const DataFolder found = find_config_folder();
    // A folder not found is returned as it is, since opening an empty path would blame
    // XDG_DATA_HOME instead of XDG_CONFIG_HOME.
    return found.usable() ? open_data_folder(found.path) : found;
}

DataFolder open_data_folder(const std::string& path)
{
    DataFolder folder{path, ""};
    if (path.empty()) {
        folder.problem = "no folder to keep them in: neither XDG_DATA_HOME nor HOME names one";
        return folder;
    }
    folder.problem = make_folders(path);
    // A folder that was there already may be read-only, which making it does not show.
    if (folder.usable() && access(path.c_str(), W_OK) != 0)
        folder.problem = reason(path + " cannot be written");
    if (!folder.usable())
        return folder;
    // Opened but not taken, then closed on return: this only learns, before a game is played,
    // whether the lock can be had.
    StoreLock lock(folder);
    if (!lock.problem().empty())
        folder.problem = "the store lock " + folder.file(STORE_LOCK_FILE) + ": " + lock.problem();
    return folder;
}

// Looked at before it is opened: opening a device may do something, and
// opening a folder to write fails without saying what it is.
StoreLock::StoreLock(const DataFolder& folder)
{
    const std::string path = folder.file(STORE_LOCK_FILE);
    std::string kind = not_plain_file(path.c_str());
    // O_CLOEXEC keeps the descriptor from programs started later, which would otherwise hold the
    // lock on after this object closes it.
    if (kind.empty())
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, LOCK_FILE_MODE);
    // When kind has text, open() was not tried and errno says nothing of this file.
    if (fd_ < 0)
        problem_ = kind.empty() ? std::strerror(errno) : kind;
}

StoreLock::~StoreLock()
{
    // Closing also lets go of the lock, so it is held no longer than this object lives.
    if (fd_ >= 0)
        close(fd_);
}

bool StoreLock::try_take()
{
    if (!held_ && fd_ >= 0)
        held_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return held_;
}

std::vector<std::string> carry_files_over(const std::string& old_folder, const DataFolder& folder,
                                          const std::vector<CarriedFile>& files)
{
    std::vector<std::string> said;
    // Were both the same folder, carry() would find each file already there with an equal score
    // and rename the only copy to .old.
    if (!folder.usable() || same_folder(old_folder, folder.path))
        return said;
    StoreLock lock(folder);
    if (!lock.try_take())
        return said;
    for (const CarriedFile& file : files) {
        std::string line = carry(old_folder + "/" + file.name, folder.file(file.name), file);
        if (!line.empty())
            said.push_back(line);
    }
    return said;
}
