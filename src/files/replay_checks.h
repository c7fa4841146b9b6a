#ifndef DISCS_FILES_REPLAY_CHECKS_H
#define DISCS_FILES_REPLAY_CHECKS_H

// The checks of the replay files the menu shows, kept with the identity of
// the file they were made of (system/safe_file.h), so that a file is
// played through once per change of it rather than on every showing of
// the menu.

#include <functional>
#include <map>
#include <string>

#include "rules/replay_check.h"
#include "system/safe_file.h"

class ReplayChecks {
public:
    using Checker = std::function<ReplayCheck(const std::string& path)>;

    explicit ReplayChecks(Checker checker) : checker_(std::move(checker)) {}

    // The check of the file as it is now: the one made before when the
    // file has not changed since, else a new one.
    const ReplayCheck& check(const std::string& path);

private:
    struct Checked {
        FileIdentity identity;
        ReplayCheck check;
    };

    Checker checker_;
    std::map<std::string, Checked> checked_;
};

#endif
