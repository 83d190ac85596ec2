// Files under the data folder: path rules, the atomic write (also under SIGKILL), folders.
#include "engine/platform/Files.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "engine/platform/Logger.h"
#include "tests/prefs/TempFolder.h"

namespace fs = std::filesystem;
using engine::Files;

namespace {

// The member order matters: files is built from dir and log, so both must be declared before it
// and are destroyed after it. The constructor body runs only after all three exist, so anything
// logged while files is being built comes before capture is switched on.
class FilesTest : public ::testing::Test {
protected:
    FilesTest() {
        log.SetEchoToStderr(false);
        log.SetCapture(true);
    }
    TempFolder dir;
    engine::Logger log;
    // The root is handed over with a trailing slash on purpose; RootIsCreatedAndNormalised expects
    // it to be gone.
    Files files{(dir.path / "data").string() + "/", log};
};

TEST_F(FilesTest, RootIsCreatedAndNormalised) {
    EXPECT_EQ(files.Root(), (dir.path / "data").string());
    EXPECT_TRUE(fs::is_directory(files.Root()));
}

TEST_F(FilesTest, PathsResolveInsideTheRootOnly) {
    const std::string root = files.Root();
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // The accepted inputs show that "." and ".." are folded before the check: in a/./b/../c the b
    // is cancelled, leaving a/c. One ".." too many, as in a/../../x, climbs above the root and
    // gives nullopt. The "-sibling" case begins with the root's own text, so a plain string prefix
    // test would wrongly accept it.
    const Case cases[] = {
        {"adVideo.mp4", root + "/adVideo.mp4"},
        {root + "/adVideo.mp4", root + "/adVideo.mp4"},
        {root + "//screenshots/", root + "/screenshots"},
        {root + "/screenshots/1700000000_0.png", root + "/screenshots/1700000000_0.png"},
        {"a/./b/../c", root + "/a/c"},
        {root, root},
        {".", root},
        {"..", std::nullopt},
        {"../data-other/x", std::nullopt},
        {"a/../../x", std::nullopt},
        {root + "/../x", std::nullopt},
        {root + "-sibling/x", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Without this, the "refused" line of an earlier case would still be there and the check
        // below would fail for the next accepted path.
        log.ClearLines();
        EXPECT_EQ(files.Resolve(c.in), c.out);
        EXPECT_EQ(log.Contains("refused"), !c.out.has_value());
    }
}

TEST_F(FilesTest, EscapingPathsAreNeverTouched) {
    const fs::path outside = dir.path / "outside.txt";
    std::ofstream(outside) << "keep";
    EXPECT_FALSE(files.WriteText("../outside.txt", "overwritten"));
    EXPECT_FALSE(files.Delete(outside.string()));
    // The file does exist on disk, so false here means the path was refused, not that nothing was
    // found.
    EXPECT_FALSE(files.Exists("../outside.txt"));
    EXPECT_FALSE(files.ReadText("../outside.txt").has_value());
    EXPECT_FALSE(files.CreateFolder("../made"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(dir.path / "made"));
    std::ifstream in(outside);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
}

TEST_F(FilesTest, WriteReadDeleteRoundTrip) {
    std::vector<uint8_t> bytes(70000);
    // The factor 131 is odd, so each run of 256 bytes holds every byte value once (7, 138, 13,
    // ...), including zeros and line ends that a text-mode copy could alter.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    EXPECT_FALSE(files.Exists("adVideo.mp4"));
    ASSERT_TRUE(files.WriteBytes("adVideo.mp4", bytes));
    EXPECT_TRUE(files.Exists(files.Root() + "/adVideo.mp4"));
    EXPECT_EQ(files.ReadBytes("adVideo.mp4"), bytes);
    ASSERT_TRUE(files.WriteBytes("adVideo.mp4", {1, 2, 3}));  // replaces, never appends
    EXPECT_EQ(files.ReadBytes("adVideo.mp4"), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(files.WriteBytes("empty.bin", {}));
    // An empty file reads as a present but empty vector, which is distinct from the nullopt a
    // missing file gives at the end of this test.
    EXPECT_EQ(files.ReadBytes("empty.bin"), std::vector<uint8_t>{});
    // No temporary file is left beside the targets.
    EXPECT_EQ(std::distance(fs::directory_iterator(files.Root()), fs::directory_iterator()), 2);
    EXPECT_TRUE(files.Delete("adVideo.mp4"));
    EXPECT_FALSE(files.Exists("adVideo.mp4"));
    EXPECT_FALSE(files.Delete("adVideo.mp4"));
    EXPECT_FALSE(files.ReadBytes("adVideo.mp4").has_value());
}

TEST_F(FilesTest, FoldersAreCreatedAndWriteNeedsOne) {
    // The write does not create the missing parent folder; it fails and logs, and succeeds below
    // once the folder has been made.
    EXPECT_FALSE(files.WriteText("screenshots/a.png", "x"));
    EXPECT_TRUE(log.Contains("cannot write"));
    ASSERT_TRUE(files.CreateFolder(files.Root() + "/screenshots/"));
    EXPECT_TRUE(files.CreateFolder("screenshots"));  // already there is fine
    EXPECT_TRUE(files.CreateFolder("deep/er/still"));
    EXPECT_TRUE(files.IsFolder("deep/er/still"));
    EXPECT_TRUE(files.WriteText("screenshots/a.png", "x"));
    EXPECT_FALSE(files.Delete("screenshots"));  // not empty
    EXPECT_TRUE(files.Exists("screenshots/a.png"));
    EXPECT_FALSE(files.Delete(files.Root()));
    EXPECT_TRUE(fs::is_directory(files.Root()));
    ASSERT_TRUE(files.WriteText("file", "x"));
    // "file" is a regular file by now, so no folder can be made beneath it.
    EXPECT_FALSE(files.CreateFolder("file/sub"));
}

TEST_F(FilesTest, KilledWriterLeavesOldOrNewContent) {
    // The two contents differ in both letter and length, so a cut-off, mixed or half-replaced file
    // equals neither.
    const std::string a(300000, 'a'), b(200000, 'b');
    ASSERT_TRUE(files.WriteText("state.bin", a));
    std::mt19937 rng(7);
    // The counter hides the POSIX function of the same name, which is why the call below is
    // written ::kill.
    for (int kill = 0; kill < 20; ++kill) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child must never return into the test body, or a second copy of the test run would
        // go on. It loops until killed and leaves through _exit, which skips the destructors and
        // exit handlers inherited from the parent.
        if (child == 0) {
            engine::Logger quiet;
            quiet.SetEchoToStderr(false);
            Files f(files.Root(), quiet);
            for (int i = 0;; ++i)
                if (!f.WriteText("state.bin", i % 2 ? a : b)) _exit(3);
        }
        // Waits 0.5 to 6 ms so that the kill lands at varying points of the write loop.
        usleep(std::uniform_int_distribution<int>(500, 6000)(rng));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Also catches a child whose write failed: it ends by itself with status 3 and so was not
        // ended by a signal.
        ASSERT_TRUE(WIFSIGNALED(status));
        auto content = files.ReadText("state.bin");
        ASSERT_TRUE(content.has_value());
        EXPECT_TRUE(*content == a || *content == b) << "size " << content->size();
    }
}

TEST(FilesDefaultFolderTest, FollowsXdgDataHome) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    // Copied before the first setenv, which may invalidate the pointer getenv returned; afterwards
    // savedXdg is only tested for null.
    const std::string keepXdg = savedXdg ? savedXdg : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/srv/xdg", 1);
    EXPECT_EQ(engine::DefaultDataFolder("com.maker.sinkhole"), "/srv/xdg/com.maker.sinkhole");
    // The XDG specification has relative paths ignored, so this must give the same folder as an
    // unset variable.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(engine::DefaultDataFolder("com.maker.sinkhole"), home + "/.local/share/com.maker.sinkhole");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(engine::DefaultDataFolder("com.maker.sinkhole"), home + "/.local/share/com.maker.sinkhole");
    // If the variable was absent at the start, the unsetenv above has already restored that state.
    if (savedXdg) setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
}

}  // namespace
