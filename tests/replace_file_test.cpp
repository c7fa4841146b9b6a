/*
 * Runs replace_file against real files and checks what it leaves on disk. Each scenario builds its
 * files in a ScratchFolder, calls replace_file with the same three bytes, then reads back the
 * content, the permissions, the links or the number of directory entries. The counts catch extra
 * files left beside the target, which a check of the content alone would miss.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "system/safe_file.h"
#include "scratch_folder.h"

namespace {

const std::vector<unsigned char> NEW_BYTES{'n', 'e', 'w'};

// Permission bits without the file type, so that a result compares directly with 0600. stat
// follows links, and a failed stat gives 0, which no case expects.
mode_t mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Looks at the path itself and not at what it points to, so a link with no target still counts.
bool is_link(const std::string& path)
{
    return std::filesystem::is_symlink(path);
}

// Sets the umask for one test and puts the old one back.
class Umask {
public:
    // umask() returns the mask it replaces, which is how the old one is kept. The mask belongs to
    // the whole process, not to this object.
    explicit Umask(mode_t mask) : old_(umask(mask)) {}
    ~Umask() { umask(old_); }

private:
    mode_t old_;
};

TEST(ReplaceFile, KeepsAnExistingFilesPermissionsAndGivesANewOneTheUmasks)
{
    struct Case {
        bool exists;
        mode_t before;
        mode_t mask;
        mode_t after;
    };
    const Case cases[] = {
        {true, 0600, 022, 0600},
        {true, 0664, 022, 0664},
        {true, 0640, 077, 0640},
        {false, 0, 022, 0644},
        {false, 0, 077, 0600},
        {false, 0, 002, 0664},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        std::string file = scratch / "best_replay.rep";
        if (c.exists) {
            write_text(file, "old");
            // chmod ignores the umask, so the file starts with exactly these bits.
            ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        }
        Umask mask(c.mask);
        ASSERT_TRUE(replace_file(file.c_str(), NEW_BYTES));
        EXPECT_EQ(mode_of(file), c.after) << std::oct << "before " << c.before << ", umask " << c.mask;
        EXPECT_EQ(read_text(file), "new");
    }
}

TEST(ReplaceFile, ThroughASymbolicLinkReplacesItsTargetInTheTargetsFolder)
{
    struct Case {
        const char* what;
        std::string link_text; // as the link holds it, relative to the link's folder or not
        bool target_exists;
    };
    const Case cases[] = {
        {"absolute link", "", true},
        {"relative link", "../elsewhere/kept.rep", true},
        {"link to a file not there yet", "../elsewhere/kept.rep", false},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        std::filesystem::create_directory(scratch / "game");
        std::filesystem::create_directory(scratch / "elsewhere");
        std::string target = scratch / "elsewhere/kept.rep";
        std::string link = scratch / "game/last_replay.rep";
        if (c.target_exists) {
            write_text(target, "old");
            ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        }
        // An empty link_text stands for the full target path, known only once the scratch folder
        // exists. A relative one resolves from game/, where the link lies.
        std::filesystem::create_symlink(c.link_text.empty() ? target : c.link_text, link);

        ASSERT_TRUE(replace_file(link.c_str(), NEW_BYTES)) << c.what;
        EXPECT_TRUE(is_link(link)) << c.what;
        EXPECT_EQ(read_text(target), "new") << c.what;
        if (c.target_exists) {
            EXPECT_EQ(mode_of(target), 0600u) << c.what;
        }
        // One entry each: the link here, its target in elsewhere.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "game"), {}), 1) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "elsewhere"), {}), 1) << c.what;
    }
}

TEST(ReplaceFile, FollowsAChainOfLinksAndRefusesALoop)
{
    ScratchFolder scratch;
    write_text(scratch / "file", "old");
    std::filesystem::create_symlink("file", scratch / "second");
    std::filesystem::create_symlink("second", scratch / "first");
    ASSERT_TRUE(replace_file((scratch / "first").c_str(), NEW_BYTES));
    EXPECT_TRUE(is_link(scratch / "first") && is_link(scratch / "second"));
    EXPECT_EQ(read_text(scratch / "file"), "new");

    std::filesystem::create_symlink("loop-b", scratch / "loop-a");
    std::filesystem::create_symlink("loop-a", scratch / "loop-b");
    EXPECT_FALSE(replace_file((scratch / "loop-a").c_str(), NEW_BYTES));
    // The five are file, second, first, loop-a and loop-b.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 5) << "no file left behind";
}

} // namespace
