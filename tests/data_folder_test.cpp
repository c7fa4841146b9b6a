/*
 * Checks where the game keeps its files, using real folders made for each test. A path is worked
 * out from the environment's values, open_data_folder makes or checks that folder and puts any
 * problem in words, and StoreLock keeps two games from storing at once. carry_files_over depends
 * on the folder and the lock: it moves replays from an old folder into the data folder or sets
 * them aside. An OtherGamesLock plays the second game, and the small helpers fill, read and
 * compare folders.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

#include "system/data_folder.h"
#include "system/safe_file.h"
#include "other_games_lock.h"
#include "scratch_folder.h"

namespace {

TEST(FolderPaths, FollowTheXdgVariableThenHome)
{
    using FolderPath = std::string (*)(const char* xdg_home, const char* home);
    // path is a function pointer, so one table drives both data_folder_path and
    // config_folder_path. A null, empty or relative xdg_home falls back to home, and when home
    // gives nothing either, the path is empty.
    struct Case {
        FolderPath path;
        const char* xdg_home;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {data_folder_path, "/x/data", "/home/p", "/x/data/discs"},
        {data_folder_path, nullptr, "/home/p", "/home/p/.local/share/discs"},
        {data_folder_path, "", "/home/p", "/home/p/.local/share/discs"},
        {data_folder_path, "relative/data", "/home/p", "/home/p/.local/share/discs"},
        {data_folder_path, "/x/data", nullptr, "/x/data/discs"},
        {data_folder_path, nullptr, nullptr, ""},
        {data_folder_path, "", "", ""},
        {config_folder_path, "/x/config", "/home/p", "/x/config/discs"},
        {config_folder_path, nullptr, "/home/p", "/home/p/.config/discs"},
        {config_folder_path, "relative/config", "/home/p", "/home/p/.config/discs"},
        {config_folder_path, nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.path(c.xdg_home, c.home), c.expected)
            << (c.path == data_folder_path ? "XDG_DATA_HOME=" : "XDG_CONFIG_HOME=")
            << (c.xdg_home ? c.xdg_home : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
}

TEST(DataFolder, IsMadeWithItsParentsPrivateToThePlayer)
{
    ScratchFolder scratch;
    DataFolder folder = open_data_folder(data_folder_path(nullptr, scratch.path().c_str()));
    ASSERT_TRUE(folder.usable()) << folder.problem;
    EXPECT_EQ(folder.path, scratch / ".local/share/discs");
    for (const char* made : {".local", ".local/share", ".local/share/discs"}) {
        struct stat st;
        ASSERT_EQ(stat((scratch / made).c_str(), &st), 0) << made;
        // The mask drops the file type and leaves the permission bits. Parents made on the way
        // must be 0700 too, not only the last folder.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    EXPECT_TRUE(open_data_folder(folder.path).usable()) << "a folder that is there already";
}

TEST(DataFolder, ThatCannotBeWrittenSaysWhereAndWhyAndTakesNoFile)
{
    ScratchFolder scratch;
    ASSERT_EQ(mkdir((scratch / "read-only").c_str(), 0555), 0);
    ASSERT_EQ(mkdir((scratch / "read-only-parent").c_str(), 0555), 0);
    write_text(scratch / "a-file", "not a folder");
    struct Case {
        std::string path;
        std::string problem;
    };
    // A path that exists is judged as it stands. One that does not gets the system's reason for
    // failing to make it: no permission under a read-only parent, not a directory under a plain
    // file.
    const Case cases[] = {
        {scratch / "read-only", scratch / "read-only cannot be written: Permission denied"},
        {scratch / "read-only-parent/discs", "cannot make " + (scratch / "read-only-parent/discs") + ": Permission denied"},
        {scratch / "a-file", scratch / "a-file is not a folder"},
        {scratch / "a-file/discs", "cannot make " + (scratch / "a-file/discs") + ": Not a directory"},
    };
    for (const Case& c : cases) {
        // Root may write whatever the mode bits say, so the check goes through
        // holds_for_plain_user. replace_file has to fail as well, so that a caller who goes on
        // despite the problem stores nothing.
        EXPECT_TRUE(holds_for_plain_user([&] {
            DataFolder folder = open_data_folder(c.path);
            return folder.problem == c.problem && !replace_file(folder.file("last_replay.rep").c_str(), {1, 2, 3});
        })) << c.path;
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "read-only")) << "nothing half-written is left";
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "read-only-parent"));
}

TEST(DataFolder, WithoutAHomeIsNamedAsTheProblem)
{
    EXPECT_FALSE(open_data_folder(data_folder_path(nullptr, nullptr)).usable());
}

TEST(StoreLock, IsTakenOnlyWhenFreeAndHeldUntilItGoes)
{
    ScratchFolder scratch;
    DataFolder folder = open_data_folder(scratch.path());
    OtherGamesLock other(folder);
    ASSERT_TRUE(other.take());
    {
        // Constructing a StoreLock does not take the lock, and a rival holding it is no problem:
        // problem() stays empty and only try_take returns false.
        StoreLock lock(folder);
        EXPECT_TRUE(lock.problem().empty()) << lock.problem();
        EXPECT_FALSE(lock.try_take()) << "another game holds it";
        EXPECT_FALSE(lock.held());
        other.let_go();
        EXPECT_TRUE(lock.try_take());
        EXPECT_TRUE(lock.held());
        EXPECT_FALSE(other.take()) << "held by this one now";
    }
    // The StoreLock's scope has ended, so its destructor alone must have released the lock.
    EXPECT_TRUE(other.take()) << "let go with the lock";
}

// What stands where the lock file should be is said as what it is, by the
// folder and by a store, and nothing is stored.
TEST(StoreLock, ThatIsNoPlainFileIsSaidAsWhatItIsAndNothingIsStored)
{
    // make puts the obstacle at the lock's path before the folder is opened. Links are followed,
    // so the one to /dev/null is named as a device. Opening a FIFO can block until its other end
    // is opened, so the lock must be examined or opened without waiting, or this test would hang.
    struct Case {
        const char* what;
        std::function<void(const std::string& lock)> make;
        std::string problem;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& lock) { mkdir(lock.c_str(), 0700); }, "it is a folder, not a file"},
        {"a FIFO", [](const std::string& lock) { mkfifo(lock.c_str(), 0600); }, "it is a FIFO, not a file"},
        {"a link to a device", [](const std::string& lock) { EXPECT_EQ(symlink("/dev/null", lock.c_str()), 0); },
         "it is a device, not a file"},
        {"a loop of links", [](const std::string& lock) { EXPECT_EQ(symlink(lock.c_str(), lock.c_str()), 0); },
         "it is a loop of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        c.make(scratch / STORE_LOCK_FILE);
        DataFolder folder = open_data_folder(scratch.path());
        // The folder puts the lock's path before the reason; the lock itself gives the reason
        // alone.
        EXPECT_EQ(folder.problem, "the store lock " + (scratch / STORE_LOCK_FILE) + ": " + c.problem);
        EXPECT_EQ(StoreLock(folder).problem(), c.problem);
    }
    ScratchFolder made;
    ASSERT_EQ(symlink((made / "elsewhere").c_str(), (made / STORE_LOCK_FILE).c_str()), 0);
    EXPECT_TRUE(open_data_folder(made.path()).usable()) << "a link to a file not there yet is made";
}

using Files = std::map<std::string, std::string>;

// Names that begin with a dot are left out, so comparisons see only the plainly named files and
// not hidden ones beside them.
Files files_in(const std::string& folder)
{
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string()[0] != '.')
            files[entry.path().filename().string()] = read_text(entry.path().string());
    return files;
}

void put_files(const std::string& folder, const Files& files)
{
    for (const auto& [name, text] : files)
        write_text(folder + "/" + name, text);
}

// The files hold their score as text: the move needs only a way to compare.
int score_of(const std::string& path)
{
    // stoi stops after the number, so "66 " and "66" score the same yet differ as text, which
    // shows which of two equal bests was kept. It throws where there is no number, so the files
    // given to it must start with one.
    return std::stoi(read_text(path));
}

std::vector<std::string> carry_replays(const std::string& old_folder, const DataFolder& folder)
{
    // With a null score there is nothing to compare, and the file already in the data folder
    // stays. With score_of the higher of the two ends up there.
    return carry_files_over(old_folder, folder, {{"last_replay.rep", nullptr}, {"best_replay.rep", score_of}});
}

TEST(CarryFilesOver, MovesIntoTheDataFolderNeverOverwritingAndKeepsTheHigherBest)
{
    struct Case {
        const char* what;
        Files old_before, data_before, old_after, data_after;
    };
    // With the build's best 70 against 66, 70 moves in and 66 goes to the old folder as
    // best_replay.rep.old. Equal scores leave the data folder's file in place. Where the .old name
    // is taken, neither file moves, even for 70 against 66, since setting one aside would
    // overwrite the 50.
    const Case cases[] = {
        {"nothing on either side", {}, {}, {}, {}},
        {"only the build has them",
         {{"last_replay.rep", "12"}, {"best_replay.rep", "66"}},
         {},
         {},
         {{"last_replay.rep", "12"}, {"best_replay.rep", "66"}}},
        {"only the data folder has them",
         {},
         {{"last_replay.rep", "12"}, {"best_replay.rep", "66"}},
         {},
         {{"last_replay.rep", "12"}, {"best_replay.rep", "66"}}},
        {"both, the build's best higher",
         {{"last_replay.rep", "70"}, {"best_replay.rep", "70"}},
         {{"last_replay.rep", "12"}, {"best_replay.rep", "66"}},
         {{"last_replay.rep.old", "70"}, {"best_replay.rep.old", "66"}},
         {{"last_replay.rep", "12"}, {"best_replay.rep", "70"}}},
        {"both, the data folder's best higher",
         {{"best_replay.rep", "64"}},
         {{"best_replay.rep", "66"}},
         {{"best_replay.rep.old", "64"}},
         {{"best_replay.rep", "66"}}},
        {"both, equal bests",
         {{"best_replay.rep", "66 "}},
         {{"best_replay.rep", "66"}},
         {{"best_replay.rep.old", "66 "}},
         {{"best_replay.rep", "66"}}},
        {"set aside once already",
         {{"best_replay.rep", "70"}, {"best_replay.rep.old", "50"}},
         {{"best_replay.rep", "66"}},
         {{"best_replay.rep", "70"}, {"best_replay.rep.old", "50"}},
         {{"best_replay.rep", "66"}}},
    };
    for (const Case& c : cases) {
        ScratchFolder old_folder, data;
        put_files(old_folder.path(), c.old_before);
        put_files(data.path(), c.data_before);
        DataFolder folder = open_data_folder(data.path());
        std::vector<std::string> said = carry_replays(old_folder.path(), folder);
        EXPECT_EQ(files_in(old_folder.path()), c.old_after) << c.what;
        EXPECT_EQ(files_in(data.path()), c.data_after) << c.what;
        EXPECT_EQ(said.empty(), c.old_before == c.old_after) << c.what << ": said what it did, and only then";
        // A second carry finds either no old file under its own name or the .old name still taken,
        // so it has nothing to do. Otherwise two bests could trade places at each start.
        EXPECT_TRUE(carry_replays(old_folder.path(), folder).empty()) << c.what << ": the next start moves nothing";
    }
}

TEST(CarryFilesOver, SaysWhichBestItKept)
{
    ScratchFolder old_folder, data;
    put_files(old_folder.path(), {{"best_replay.rep", "70"}});
    put_files(data.path(), {{"best_replay.rep", "66"}});
    std::vector<std::string> said = carry_replays(old_folder.path(), open_data_folder(data.path()));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "Moved " + (old_folder / "best_replay.rep") + " (score 70) to " + (data / "best_replay.rep") +
                           "; the lower one there, " + (data / "best_replay.rep") + " (score 66), is now " +
                           (old_folder / "best_replay.rep.old"));
}

// The data folder's best a link to a file that is no replay (here, one
// that holds no score): the link is moved aside, and its target is never
// written.
TEST(CarryFilesOver, NeverWritesThroughALinkToWhatIsNotOfItsKind)
{
    ScratchFolder old_folder, data, elsewhere;
    put_files(old_folder.path(), {{"best_replay.rep", "70"}});
    put_files(elsewhere.path(), {{"notes.txt", "1 my notes"}});
    ASSERT_EQ(symlink((elsewhere / "notes.txt").c_str(), (data / "best_replay.rep").c_str()), 0);
    // This kind accepts digits only, so "1 my notes" fails it although lenient_score reads a 1
    // there. By score alone the notes would pass for a best of 1 that 70 beats. The empty check is
    // needed because all_of is true for no bytes.
    const FileKind scores{"a score", 16, [](const std::vector<unsigned char>& bytes) {
                              return !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
                          }};
    auto lenient_score = [](const std::string& path) { return std::atoi(read_text(path).c_str()); };
    carry_files_over(old_folder.path(), open_data_folder(data.path()), {{"best_replay.rep", lenient_score, &scores}});
    EXPECT_EQ(read_text(elsewhere / "notes.txt"), "1 my notes");
    EXPECT_EQ(read_text(data / "best_replay.rep"), "70");
    EXPECT_FALSE(std::filesystem::is_symlink(data / "best_replay.rep"));
    // is_symlink looks at the entry itself, not at its target, so this shows that the link was
    // kept under a new name. What follows the prefix is left open.
    const std::filesystem::directory_iterator entries(data.path());
    EXPECT_TRUE(std::any_of(begin(entries), end(entries), [](const std::filesystem::directory_entry& entry) {
        return entry.is_symlink() && entry.path().filename().string().rfind("best_replay.rep.unreadable-", 0) == 0;
    }));
}

TEST(CarryFilesOver, NeverWaitsForAnotherGamesStoreAndMovesAtTheNextStart)
{
    ScratchFolder old_folder, data;
    put_files(old_folder.path(), {{"best_replay.rep", "70"}});
    DataFolder folder = open_data_folder(data.path());
    OtherGamesLock other(folder);
    ASSERT_TRUE(other.take());
    // The other game lets go only further down in this same test, so a carry that waited for the
    // lock would never return.
    EXPECT_TRUE(carry_replays(old_folder.path(), folder).empty());
    EXPECT_EQ(files_in(old_folder.path()), (Files{{"best_replay.rep", "70"}}));
    EXPECT_TRUE(files_in(data.path()).empty());
    other.let_go();
    EXPECT_EQ(carry_replays(old_folder.path(), folder).size(), 1u);
    EXPECT_EQ(files_in(data.path()), (Files{{"best_replay.rep", "70"}}));
}

TEST(CarryFilesOver, LeavesTheOldFilesWhereTheDataFolderCannotTakeThem)
{
    ScratchFolder old_folder, data;
    put_files(old_folder.path(), {{"best_replay.rep", "70"}});
    ASSERT_EQ(chmod(data.path().c_str(), 0555), 0);
    // The carry is handed a folder that may have a problem. It must leave the old replay where it
    // is and say nothing, because removing it without a place to put it would lose the only copy.
    EXPECT_TRUE(holds_for_plain_user([&] {
        DataFolder folder = open_data_folder(data.path());
        return carry_replays(old_folder.path(), folder).empty() && files_in(old_folder.path()).size() == 1;
    }));
    EXPECT_EQ(files_in(old_folder.path()), (Files{{"best_replay.rep", "70"}}));
    EXPECT_TRUE(carry_replays(data.path(), open_data_folder(data.path())).empty()) << "the data folder itself";
}

} // namespace
