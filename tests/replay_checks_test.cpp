#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "files/replay_checks.h"
#include "scratch_folder.h"

namespace {

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets a file's modification time: two writes within one tick of the file
// system's clock then still differ, and a change of size or a replacement
// is seen on its own.
void set_mtime(const std::string& path, long seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A replay file is played through again only when it has changed: by its
// bytes, its size, its times, or by being another file under the name.
TEST(ReplayChecks, AFileIsCheckedOncePerChangeOfIt)
{
    ScratchFolder scratch;
    const std::string file = scratch / "best_replay.rep";
    const std::string other = scratch / "last_replay.rep";
    int checks = 0;
    ReplayChecks checked([&checks](const std::string&) {
        ReplayCheck check;
        check.stored_score = ++checks;
        return check;
    });

    struct Step {
        const char* what;
        void (*change)(const std::string& file);
        bool checked_again;
    };
    const Step steps[] = {
        {"not there yet", [](const std::string&) {}, true},
        {"still not there", [](const std::string&) {}, false},
        {"made", [](const std::string& f) { write_file(f, "first"); set_mtime(f, 1000); }, true},
        {"unchanged", [](const std::string&) {}, false},
        {"rewritten, same size", [](const std::string& f) { write_file(f, "again"); set_mtime(f, 1500); }, true},
        {"unchanged after that", [](const std::string&) {}, false},
        {"longer, same time", [](const std::string& f) { write_file(f, "longer"); set_mtime(f, 1500); }, true},
        {"touched", [](const std::string& f) { set_mtime(f, 2000); }, true},
        {"replaced by rename with the same bytes and time",
         [](const std::string& f) {
             write_file(f + ".new", "longer");
             set_mtime(f + ".new", 2000);
             ASSERT_EQ(std::rename((f + ".new").c_str(), f.c_str()), 0);
         },
         true},
        {"removed", [](const std::string& f) { ASSERT_EQ(std::remove(f.c_str()), 0); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = checks;
        step.change(file);
        const ReplayCheck& check = checked.check(file);
        EXPECT_EQ(checks, before + (step.checked_again ? 1 : 0));
        EXPECT_EQ(check.stored_score, checks) << "the check given is the latest";
    }

    // Each file has its check of its own.
    write_file(other, "other");
    const int before = checks;
    EXPECT_EQ(checked.check(other).stored_score, before + 1);
    EXPECT_EQ(checked.check(file).stored_score, before);
    EXPECT_EQ(checked.check(other).stored_score, before + 1);
    EXPECT_EQ(checks, before + 1);
}

}
