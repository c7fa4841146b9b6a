#ifndef DISCS_TESTS_OTHER_GAMES_LOCK_H
#define DISCS_TESTS_OTHER_GAMES_LOCK_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "system/data_folder.h"

// Another game's hold on a data folder's store lock: flock() locks belong
// to an open file, so one opened apart from the game's stands for another
// process.
class OtherGamesLock {
public:
    explicit OtherGamesLock(const DataFolder& folder)
        : fd_(open(folder.file(STORE_LOCK_FILE).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
    }
    ~OtherGamesLock() { close(fd_); }
    OtherGamesLock(const OtherGamesLock&) = delete;
    OtherGamesLock& operator=(const OtherGamesLock&) = delete;

    bool take() { return flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    void let_go() { flock(fd_, LOCK_UN); }

private:
    int fd_;
};

#endif
