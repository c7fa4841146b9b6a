// The safe file replacement and the plain-file reader on real files in a
// fresh folder, without the game: whole files or none, the temporary files
// a kill leaves, and what is not read. (replace_file_test.cpp: permissions
// and links.)

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "system/safe_file.h"
#include "scratch_folder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// From this age a temporary file counts as left by a killed store.
constexpr time_t AN_HOUR = 3600;

// A file that cannot be opened gives no bytes, the same as an empty file. Where that difference
// matters, a test must also look at names() or at a returned result.
Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Opening cuts an existing file to nothing first. The stream is a temporary, so it is flushed and
// closed at the end of the statement and the bytes can be read back on the next line.
void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Bytes whose every value tells which they are, so that a mix of two
// versions or a cut is seen.
Bytes version(std::uint32_t n, std::size_t size = 40000)
{
    Bytes bytes(size);
    // The first four bytes hold n, lowest byte first, and each later byte is n * 31 + i modulo
    // 256. version(2) starts 2, 0, 0, 0 and goes on with 62 + 4 = 66, 67, 68. Since a byte depends
    // on n and its place but not on the size, a shorter version is the beginning of a longer one.
    // Sizes below four hold just the low bytes of n.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i < 4 ? n >> (8 * i) : n * 31 + i) & 0xff);
    return bytes;
}

// Reads back the number version() put in the first four bytes: 1, 2, 0, 0 gives 1 + 2 * 256 = 513.
// An empty file gives 0. The number says nothing of the rest, so a caller compares the whole
// content with version() of it.
std::uint32_t version_of(const Bytes& bytes)
{
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
        n |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return n;
}

void set_age(const std::string& path, time_t seconds)
{
    time_t then = std::time(nullptr) - seconds;
    timespec times[2] = {{then, 0}, {then, 0}};
    // Without AT_SYMLINK_NOFOLLOW the link's target would be aged and the link itself would stay
    // new. A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Runs work in a child process, so that a limit is real and stays there;
// returns the child's exit status.
int in_child(const std::function<int()>& work)
{
    pid_t pid = fork();
    // The child must not return into the test runner, or a second copy of it would go on with the
    // tests. _exit also skips exit handlers and the flushing of output buffers copied from the
    // parent.
    if (pid == 0)
        _exit(work());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no exit status can equal, as those run from 0 to
    // 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SafeFile : public ::testing::Test {
protected:
    // Must stay declared before folder and path: members are initialised in the order of their
    // declaration, and both are made from it.
    ScratchFolder scratch;
    const std::string folder = scratch.path();
    const std::string path = scratch / "game.rep";

    std::string in_folder(const std::string& name) const { return scratch / name; }

    // Hidden files are listed too, so a temporary file left behind shows up here. The names are
    // sorted because a folder is walked in no fixed order.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(SafeFile, ANewFileIsWrittenAndAnOldOneReplacedWhole)
{
    struct {
        const char* what;
        bool old_file;
        std::size_t old_size;
        // The old sizes lie on both sides of the new one. Writing 1000 bytes over 5000 without
        // cutting the file would leave 4000 old bytes at its end, which the comparison of whole
        // contents would show.
        std::size_t new_size;
    } cases[] = {
        {"no old file", false, 0, 1000},
        {"a longer old file", true, 5000, 1000},
        {"a shorter old file", true, 10, 1000},
        {"nothing to write", true, 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        if (c.old_file)
            write_bytes(path, version(1, c.old_size));
        ASSERT_TRUE(replace_file(path.c_str(), version(2, c.new_size)));
        EXPECT_EQ(read_bytes(path), version(2, c.new_size));
        // With nothing to write, read_bytes gives the same for an empty file as for a missing one.
        // Here it is seen that the file exists.
        EXPECT_EQ(names(), std::vector<std::string>{"game.rep"}) << "no temporary file is left";
    }
}

// The temporary file's name is longer than the file's: for the longest name
// a folder holds it is cut short.
TEST_F(SafeFile, TheLongestNameAFolderHoldsIsReplaced)
{
    constexpr std::size_t LONGEST_NAME = 255;
    const std::string longest = in_folder(std::string(LONGEST_NAME, 'n'));
    write_bytes(longest, version(1));
    ASSERT_TRUE(replace_file(longest.c_str(), version(2)));
    EXPECT_EQ(read_bytes(longest), version(2));
    EXPECT_EQ(names().size(), 1u) << "no temporary file is left";
}

TEST_F(SafeFile, WhatMayNotBeReplacedIsLeftAsItWas)
{
    struct {
        const char* what;
        std::function<void(const std::string&)> make;
        // Permission bits do not stop root from writing, so a refusal that rests on them has to be
        // tried through holds_for_plain_user.
        bool as_plain_user;
    } cases[] = {
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
        {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, false},
        {"a link to a FIFO",
         [this](const std::string& p) {
             mkfifo(in_folder("fifo").c_str(), 0644);
             std::filesystem::create_symlink(in_folder("fifo"), p);
         },
         false},
        {"a file the user may not write",
         [](const std::string& p) {
             write_bytes(p, version(1));
             chmod(p.c_str(), 0444);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        // Creating the folder applies the umask, so its mode is set again. With the folder open to
        // every user, the refusal in the read-only case has to come from the file's own mode.
        chmod(folder.c_str(), 0777);
        c.make(path);
        std::vector<std::string> before = names();
        // A FIFO must not be opened here: with no writer at the other end, read_bytes would wait
        // for ever. is_regular_file follows links, so the link to a FIFO is left out as well.
        Bytes old = std::filesystem::is_regular_file(path) ? read_bytes(path) : Bytes{};
        auto refused = [&] { return !replace_file(path.c_str(), version(2)); };
        EXPECT_TRUE(c.as_plain_user ? holds_for_plain_user(refused) : refused());
        EXPECT_EQ(names(), before) << "nothing added or taken away";
        if (std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(read_bytes(path), old);
        }
    }
    EXPECT_FALSE(replace_file(in_folder("missing/game.rep").c_str(), version(2)));
}

TEST_F(SafeFile, AWriteCutShortLeavesTheOldFileWhole)
{
    write_bytes(path, version(1));
    int status = in_child([&] {
        // By default SIGXFSZ kills a process that writes past its limit. Ignored, it lets the
        // write fail with an error instead, so that replace_file can return and clean up.
        signal(SIGXFSZ, SIG_IGN);
        // The limit is 20000 bytes for a file of 40000, so writing starts well and fails halfway.
        const rlim_t shorter = version(2).size() / 2;
        rlimit limit{shorter, shorter};
        setrlimit(RLIMIT_FSIZE, &limit);
        return replace_file(path.c_str(), version(2)) ? 1 : 0;
    });
    // The child exits with 1 if the file was replaced, and in_child gives -1 if it died, so 0
    // stands for a refusal that returned in order.
    EXPECT_EQ(status, 0) << "not replaced";
    EXPECT_EQ(read_bytes(path), version(1));
    EXPECT_EQ(names(), std::vector<std::string>{"game.rep"}) << "no temporary file is left";
}

// SIGKILL at random moments of a child that replaces the file again and
// again, each time with the next version.
TEST_F(SafeFile, AKillLeavesTheOldOrTheNewFileWhole)
{
    constexpr int KILLS = 100;
    constexpr int LONGEST_RUN_US = 10000;
    // The seed is fixed, so each run draws the same delays, though where in a replacement a kill
    // falls still varies.
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> run_us(0, LONGEST_RUN_US);
    ASSERT_TRUE(replace_file(path.c_str(), version(1)));
    for (int round = 0; round < KILLS; ++round) {
        // Goes on from the version now in the file. After version 1 the first child writes 2, 3, 4
        // and so on, and the next child starts one above whatever the kill left.
        std::uint32_t first = version_of(read_bytes(path)) + 1;
        pid_t pid = fork();
        // Has to come before the kill below: a failed fork gives -1, and kill(-1) signals every
        // process the user may signal.
        ASSERT_GE(pid, 0);
        if (pid == 0)
            for (std::uint32_t n = first;; ++n)
                replace_file(path.c_str(), version(n));
        usleep(static_cast<useconds_t>(run_us(random)));
        kill(pid, SIGKILL);
        // Waits until the child is gone, so that nothing still writes while the file and the
        // folder are looked at.
        waitpid(pid, nullptr, 0);
        Bytes now = read_bytes(path);
        // A kill may fall before the child's first replacement or after many, so the version is
        // taken from the file and not foretold. What must hold is that all 40000 bytes belong to
        // that one version.
        ASSERT_EQ(now, version(version_of(now))) << "after kill " << round;
        for (const std::string& name : names())
            ASSERT_TRUE(name == "game.rep" || name.rfind(".game.rep.discs-partial-", 0) == 0) << name;
    }
}

// A killed store or render leaves its temporary file behind; the next
// replacement of any file in the folder removes those of the game's that are
// old enough to belong to no store under way, and nothing else.
TEST_F(SafeFile, OnlyTheGamesStaleTemporaryFilesAreRemoved)
{
    enum Kind { PLAIN, FOLDER, LINK };
    struct {
        const char* name;
        Kind kind;
        // Ages are set before the replacement, so a file given AN_HOUR is at least that old when
        // it is judged. The one ten seconds younger leaves the test that long to get there before
        // it would count as stale.
        time_t age;
        bool removed;
    } cases[] = {
        {".game.rep.discs-partial-Ab12Cd", PLAIN, 2 * AN_HOUR, true},
        {".game.rep.discs-partial-000000", PLAIN, AN_HOUR, true},
        {".other.rep.discs-partial-Ab12Cd", PLAIN, AN_HOUR, true},       // another file's
        {".run.gif.discs-partial-Qr56St", PLAIN, AN_HOUR, true},         // a render's
        {".game.rep.discs-partial-Xy34Zw", PLAIN, AN_HOUR - 10, false},  // under way
        {"game.rep.partial-Ab12Cd", PLAIN, AN_HOUR, true},               // an older version's
        {".partial-Ab12Cd", PLAIN, AN_HOUR, true},                       // an older render's
        {"other.rep.partial-Ab12Cd", PLAIN, AN_HOUR, false},             // perhaps the player's
        {".game.rep.discs-partial-Ab12C", PLAIN, AN_HOUR, false},        // not six letters or digits
        {".game.rep.discs-partial-Ab12Cde", PLAIN, AN_HOUR, false},
        {".game.rep.discs-partial-Ab_2Cd", PLAIN, AN_HOUR, false},
        {"game.rep.discs-partial-Ab12Cd", PLAIN, AN_HOUR, false},        // not hidden
        {"game.rep.backup", PLAIN, AN_HOUR, false},                      // the player's own
        {".game.rep.discs-partial-Fo1der", FOLDER, AN_HOUR, false},
        {".game.rep.discs-partial-L1nked", LINK, AN_HOUR, false},
    };
    write_bytes(in_folder("target"), version(9));
    for (const auto& c : cases) {
        std::string p = in_folder(c.name);
        if (c.kind == PLAIN)
            write_bytes(p, version(1, 10));
        else if (c.kind == FOLDER)
            std::filesystem::create_directory(p);
        else
            std::filesystem::create_symlink(in_folder("target"), p);
        // Comes after the content is written, since writing sets the modification time to now.
        set_age(p, c.age);
    }
    ASSERT_TRUE(replace_file(path.c_str(), version(2)));
    // symlink_status looks at the link itself. A plain exists() would follow it and answer for the
    // target.
    for (const auto& c : cases)
        EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(in_folder(c.name))), c.removed)
            << c.name;
    EXPECT_EQ(read_bytes(in_folder("target")), version(9)) << "a link's target is left alone";
}

TEST_F(SafeFile, OnlyPlainFilesAreReadAndNoFurtherThanAsked)
{
    constexpr std::size_t MAX = 100;
    write_bytes(in_folder("empty"), {});
    write_bytes(in_folder("short"), version(1, MAX - 1));
    write_bytes(in_folder("exact"), version(2, MAX));
    // Ten times the maximum. Its first 100 bytes equal version(3, MAX), which is what the case
    // expects.
    write_bytes(in_folder("long"), version(3, 10 * MAX));
    std::filesystem::create_directory(in_folder("folder"));
    mkfifo(in_folder("fifo").c_str(), 0644);
    std::filesystem::create_symlink(in_folder("fifo"), in_folder("link-to-fifo"));
    std::filesystem::create_symlink("/dev/zero", in_folder("link-to-zero"));
    std::filesystem::create_symlink(in_folder("short"), in_folder("link-to-short"));
    struct {
        std::string name;
        std::size_t max;
        bool read;
        Bytes bytes;
    } cases[] = {
        {"missing", MAX, false, {}},
        {"folder", MAX, false, {}},
        {"fifo", MAX, false, {}}, // no writer: opening must not wait for one
        {"link-to-fifo", MAX, false, {}},
        {"link-to-zero", MAX, false, {}}, // never ends
        {"empty", MAX, true, {}},
        {"short", MAX, true, version(1, MAX - 1)},
        {"exact", MAX, true, version(2, MAX)},
        {"long", MAX, true, version(3, MAX)},
        {"long", 0, true, {}},
        {"link-to-short", MAX, true, version(1, MAX - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " up to " + std::to_string(c.max));
        // Starts with the bytes 7, 0, 0, so that a read that adds to the vector, or leaves it
        // alone when the file is empty or the maximum is 0, is noticed.
        Bytes bytes = version(7, 3);
        EXPECT_EQ(read_plain_file(in_folder(c.name).c_str(), c.max, bytes), c.read);
        if (c.read) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

TEST_F(SafeFile, AFileTheUserMayNotReadIsNotRead)
{
    write_bytes(path, version(1));
    chmod(path.c_str(), 0);
    // Root may read a file of mode 0, so the refusal is tried as a plain user. The lambda is true
    // when the read is refused.
    EXPECT_TRUE(holds_for_plain_user([&] {
        Bytes bytes;
        return !read_plain_file(path.c_str(), 100, bytes);
    }));
}

} // namespace
