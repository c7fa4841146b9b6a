#include "files/replay_checks.h"

const ReplayCheck& ReplayChecks::check(const std::string& path)
{
    const FileIdentity now = file_identity(path.c_str());
    auto known = checked_.find(path);
    if (known != checked_.end() && known->second.identity == now)
        return known->second.check;
    // The identity taken before the check: a change while it runs is seen
    // by the next look.
    Checked& fresh = checked_[path];
    fresh.check = checker_(path);
    fresh.identity = now;
    return fresh.check;
}
