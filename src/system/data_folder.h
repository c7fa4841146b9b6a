#ifndef DISCS_SYSTEM_DATA_FOLDER_H
#define DISCS_SYSTEM_DATA_FOLDER_H

// The player's own folders for what the game keeps between runs: the replay
// files in $XDG_DATA_HOME/discs, or ~/.local/share/discs when XDG_DATA_HOME
// is unset, empty or relative (the XDG rule: a relative path is ignored),
// and the settings in $XDG_CONFIG_HOME/discs, or ~/.config/discs, by the
// same rule. They lie outside the game's own files so that rebuilding,
// reinstalling or removing the game never touches them.

#include <functional>
#include <string>
#include <vector>

struct FileKind;

// The folder for these values of XDG_DATA_HOME and HOME (either may be
// null); empty when neither names one.
std::string data_folder_path(const char* xdg_data_home, const char* home);
// The settings' folder for these values of XDG_CONFIG_HOME and HOME.
std::string config_folder_path(const char* xdg_config_home, const char* home);

struct DataFolder {
    std::string path;
    // Why nothing can be stored there, naming the folder; empty when the
    // game can store.
    std::string problem;

    bool usable() const { return problem.empty(); }
    std::string file(const char* name) const { return path + "/" + name; }
};

// Finds the folder from the environment and makes it (and its missing
// parents, private to the player as XDG asks) if it is not there yet.
DataFolder open_data_folder();
// The same for a folder already found.
DataFolder open_data_folder(const std::string& path);
// The settings' folder, found the same way; not made yet, and unusable only
// when the environment names none.
DataFolder find_config_folder();
// The settings' folder, found and made.
DataFolder open_config_folder();

// The lock's file, which stays in the data folder.
constexpr const char* STORE_LOCK_FILE = ".store-lock";

// Held from reading what is stored to replacing it, so that two games of
// one player storing at once cannot put the lower game over the higher one.
// flock(): the kernel lets go when the process dies, so a crash never leaves
// the folder locked. Taking it never waits: a game whose store finds the
// lock held by another tries again on its next frame, so that its window
// stays alive meanwhile. A lock file that cannot be had (the path is a
// folder, a FIFO, a device or a loop of links, or cannot be made) is a
// problem of its own, and nothing is stored without the lock.
class StoreLock {
public:
    // Opens (or makes) the lock file; takes nothing yet.
    explicit StoreLock(const DataFolder& folder);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // Takes the lock unless another process holds it: whether it is held.
    bool try_take();
    bool held() const { return held_; }
    // Why the lock can never be had ("it is a folder, not a file", or the
    // system's reason); empty when it can.
    const std::string& problem() const { return problem_; }

private:
    int fd_ = -1;
    bool held_ = false;
    std::string problem_;
};

// A file that older versions kept elsewhere (the replay files a build tree
// held in its own folder) and that now belongs in the data folder.
struct CarriedFile {
    const char* name;
    // For a file of which only the better one is kept (the best replay): its
    // score. Without it, the one the data folder holds already stays.
    std::function<int(const std::string& path)> score;
    // What the better one replaces in the data folder must read as, when
    // it is one of the game's own files (replace_own_file()); null for any.
    const FileKind* kind = nullptr;
};

// Moves each file from the old folder into the data folder, under the
// store lock, never overwriting one there; while another game holds the
// lock, nothing is moved, and the next start tries again: when the data folder has the
// file already, the better one by score (or the data folder's, without a
// score) is kept there and the other stays in the old folder renamed to
// NAME.old, so no game is lost and the next start finds nothing to move.
// A file whose NAME.old exists already is left as it is. Returns one line
// for the player per file it moved or set aside.
std::vector<std::string> carry_files_over(const std::string& old_folder, const DataFolder& folder,
                                          const std::vector<CarriedFile>& files);

#endif
