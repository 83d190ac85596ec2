// Preference store behaviour a game can observe: defaults, types, what a flush keeps, and what
// happens to a damaged store file.
#include "engine/platform/Prefs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#include <cmath>
#include <fstream>

#include "engine/platform/Logger.h"
#include "tests/prefs/TempFolder.h"

namespace fs = std::filesystem;
using engine::Prefs;

namespace {

// Each Open builds a new store on the same folder, so closing one and opening another stands for a
// restart of the game. All of them share one log, whose captured lines pile up until ClearLines is
// called.
class PrefsTest : public ::testing::Test {
protected:
    PrefsTest() {
        log.SetEchoToStderr(false);
        log.SetCapture(true);
    }
    // The caller owns the store; the tests end its scope before reopening, so that what they read
    // next comes from the file and not from memory.
    std::unique_ptr<Prefs> Open() { return std::make_unique<Prefs>(dir.str(), log); }
    std::string StorePath() const { return (dir.path / Prefs::kFileName).string(); }

    TempFolder dir;
    engine::Logger log;
};

TEST_F(PrefsTest, AbsentKeysReadAsDefaultsOrFallback) {
    auto p = Open();
    for (const char* key : {"ilkGiris", "oturum", "", "toplamOynamaSuresi"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(p->HasKey(key));
        EXPECT_EQ(p->GetInt(key), 0);
        EXPECT_EQ(p->GetFloat(key), 0.0f);
        EXPECT_EQ(p->GetString(key), "");
        EXPECT_EQ(p->GetInt(key, 7), 7);
        EXPECT_EQ(p->GetFloat(key, 2.5f), 2.5f);
        EXPECT_EQ(p->GetString(key, "x"), "x");
    }
}

// Values are not converted between types: the int 5 is not read as 5.0f, nor the string "12" as
// 12. Such a read behaves as if the key were absent.
TEST_F(PrefsTest, ReadsOfAnotherTypeGiveTheFallback) {
    auto p = Open();
    p->SetInt("i", 5);
    p->SetFloat("f", 1.5f);
    p->SetString("s", "12");
    EXPECT_EQ(p->GetFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(p->GetString("i", "fb"), "fb");
    EXPECT_EQ(p->GetInt("f", -1), -1);
    EXPECT_EQ(p->GetString("f"), "");
    EXPECT_EQ(p->GetInt("s"), 0);
    EXPECT_EQ(p->GetFloat("s"), 0.0f);
    EXPECT_EQ(p->TypeOf("i"), engine::PrefType::Int);
    EXPECT_EQ(p->TypeOf("f"), engine::PrefType::Float);
    EXPECT_EQ(p->TypeOf("s"), engine::PrefType::String);
    // A set replaces the type as well.
    p->SetString("i", "now text");
    EXPECT_EQ(p->GetInt("i", -1), -1);
    EXPECT_EQ(p->GetString("i"), "now text");
}

TEST_F(PrefsTest, FlushedValuesSurviveReopenExactly) {
    // The explicit length keeps the inner NUL; built from the bare literal, the string would end
    // after "a".
    const std::string withNul("a\0b", 3);
    {
        auto p = Open();
        p->SetInt("max", INT_MAX);
        p->SetInt("min", INT_MIN);
        p->SetFloat("pi", 3.14159274f);
        // Below the smallest normal float (about 1.18e-38), so flushing to zero or rounding
        // through short text would lose it.
        p->SetFloat("tiny", 1e-38f);
        // SQLite turns a NaN bound as a double into NULL, so this value is an edge case for the
        // store.
        p->SetFloat("nan", std::nanf(""));
        p->SetString("empty", "");
        p->SetString("nul", withNul);
        p->SetString("Ödüllü anahtar", "değer ğüşiöç");
        EXPECT_TRUE(p->HasUnflushedChanges());
        EXPECT_TRUE(p->Flush());
        EXPECT_FALSE(p->HasUnflushedChanges());
    }
    auto p = Open();
    EXPECT_EQ(p->GetInt("max"), INT_MAX);
    EXPECT_EQ(p->GetInt("min"), INT_MIN);
    EXPECT_EQ(p->GetFloat("pi"), 3.14159274f);
    EXPECT_EQ(p->GetFloat("tiny"), 1e-38f);
    // NaN never equals itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(p->GetFloat("nan")));
    EXPECT_TRUE(p->HasKey("empty"));
    // The fallback must not appear: a stored empty string is a value, not an absent key.
    EXPECT_EQ(p->GetString("empty", "fb"), "");
    EXPECT_EQ(p->GetString("nul"), withNul);
    EXPECT_EQ(p->GetString("Ödüllü anahtar"), "değer ğüşiöç");
    EXPECT_EQ(p->Keys().size(), 8u);
    EXPECT_FALSE(log.Contains("moved aside"));
}

TEST_F(PrefsTest, WritesWithoutFlushAreNotPersisted) {
    {
        auto p = Open();
        p->SetInt("kept", 1);
        ASSERT_TRUE(p->Flush());
        p->SetInt("kept", 2);
        p->SetInt("lost", 3);
        // The store is destroyed with this delete and both sets still pending. Closing must not
        // flush them, so the reopened store shows 1, the last flushed value.
        p->DeleteKey("kept");
        EXPECT_FALSE(p->HasKey("kept"));  // visible in memory at once
    }
    auto p = Open();
    EXPECT_EQ(p->GetInt("kept"), 1);
    EXPECT_FALSE(p->HasKey("lost"));
}

TEST_F(PrefsTest, DeletesArePersistedByFlush) {
    {
        auto p = Open();
        for (const char* k : {"a", "b", "c"}) p->SetString(k, k);
        ASSERT_TRUE(p->Flush());
        p->DeleteKey("b");
        // Deleting an unknown key must not make the following flush fail.
        p->DeleteKey("never-there");
        ASSERT_TRUE(p->Flush());
    }
    {
        auto p = Open();
        EXPECT_EQ(p->Keys(), (std::vector<std::string>{"a", "c"}));
        p->DeleteAll();
        p->SetInt("after", 9);  // a set after DeleteAll survives it
        ASSERT_TRUE(p->Flush());
    }
    auto p = Open();
    EXPECT_EQ(p->Keys(), (std::vector<std::string>{"after"}));
    EXPECT_EQ(p->GetInt("after"), 9);
}

// Ways a store file can be unreadable, each written over prefs.db before opening.
void WriteGarbage(const std::string& path) {
    std::ofstream(path, std::ios::binary) << "this is not a database at all, just text\n";
}
// Writes 16 bytes of valid SQLite signature, counting the final NUL, and 84 bytes of filler. That
// is exactly the 100-byte header, so the file looks like a database at first but holds no usable
// page.
void WriteTruncatedHeader(const std::string& path) {
    std::ofstream(path, std::ios::binary) << std::string("SQLite format 3\0", 16) << std::string(84, '\x7f');
}
// SQLite itself finds nothing wrong with this file; only a look at the columns of prefs can tell
// that it is not a preference store.
void WriteForeignSchema(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE prefs (a INTEGER); INSERT INTO prefs VALUES (1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
// Builds a real table first and then damages it. The 400 rows of over 200 bytes each take more
// than 80000 bytes, so the ranges overwritten below, which end at 19 * 4096 + 72 = 77896, lie
// inside the file.
void WriteDamagedPages(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);", nullptr,
                 nullptr, nullptr);
    // One transaction for all rows avoids a separate commit to disk for each insert.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 400; ++i) {
        std::string sql =
            "INSERT INTO prefs VALUES ('key" + std::to_string(i) + "', 2, '" + std::string(200, 'v') + "')";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Scribble over the b-tree pages after the first one.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    // With 4096-byte pages, page 1 here is the second page of the file and is overwritten from
    // byte 4104. The first page, with the header and schema, stays intact, so the file still opens
    // and the damage shows only when the table's content is read or checked.
    for (int page = 1; page < 20; ++page) {
        f.seekp(page * 4096 + 8);
        f << std::string(64, '\xa5');
    }
}

TEST_F(PrefsTest, UnreadableStoreIsMovedAsideAndRunStartsEmpty) {
    struct Case {
        const char* name;
        void (*make)(const std::string&);
    };
    const Case cases[] = {{"garbage", WriteGarbage},
                          {"truncated header", WriteTruncatedHeader},
                          {"foreign schema", WriteForeignSchema},
                          {"damaged pages", WriteDamagedPages}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's store and its moved-aside copy, so that the count of copies
        // below belongs to this case alone.
        for (const auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
        log.ClearLines();
        c.make(StorePath());
        // Taken before opening, to show later that the copy was set aside at its full size.
        const auto originalSize = fs::file_size(StorePath());
        {
            auto p = Open();
            EXPECT_TRUE(p->IsPersistent());
            EXPECT_TRUE(p->Keys().empty());
            EXPECT_EQ(log.Count("moved aside to " + StorePath() + ".corrupt-"), 1u);
            // "not an error" is SQLite's text for success; it would appear if the message were
            // fetched after the failure had already been replaced by a later good result.
            EXPECT_FALSE(log.Contains("not an error")) << "the reason logged is the check's own";
            p->SetString("fresh", "yes");
            EXPECT_TRUE(p->Flush());
        }
        int aside = 0;
        for (const auto& e : fs::directory_iterator(dir.path)) {
            // A match at position 0 makes rfind a prefix test. Names with "-wal" are left out
            // because such a file would be a companion of the moved store, not a second copy.
            if (e.path().filename().string().rfind("prefs.db.corrupt-", 0) == 0 &&
                e.path().filename().string().find("-wal") == std::string::npos) {
                ++aside;
                EXPECT_EQ(fs::file_size(e.path()), originalSize);  // kept as it was
            }
        }
        EXPECT_EQ(aside, 1);
        log.ClearLines();
        // The replacement store must be sound itself: a second run finds the saved value and moves
        // nothing.
        auto p = Open();
        EXPECT_EQ(p->GetString("fresh"), "yes");
        EXPECT_FALSE(log.Contains("moved aside"));
    }
}

// A sound store that this process may not write (a write-protected file) keeps the player's
// progress: it is read, never moved aside, and the run's changes stay in memory. Run in a child
// that gives up root, since root may write any file.
TEST_F(PrefsTest, WriteProtectedStoreIsReadAndNeverMovedAside) {
    {
        auto p = Open();
        p->SetInt("levelIndex", 7);
        p->SetString("cihazKimligi", "abc");
        ASSERT_TRUE(p->Flush());
    }
    // Others keep read access because the child may run under a different user than the file's
    // owner.
    fs::permissions(StorePath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder stays writable for everyone, so a rename would succeed if the store tried one;
    // only the file's own protection is being tested.
    fs::permissions(dir.path, fs::perms::all);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, since after giving up the root user the process may no
        // longer change it. Without root at the start nothing needs dropping. Exit code 10 keeps a
        // failure here apart from the results 1 to 4.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        engine::Logger childLog;
        childLog.SetEchoToStderr(false);
        childLog.SetCapture(true);
        Prefs p(dir.str(), childLog);
        // A failed expectation in the child would not reach the parent's results, so the first
        // problem found travels back as the exit code.
        int code = 0;
        if (p.GetInt("levelIndex") != 7 || p.GetString("cihazKimligi") != "abc") code = 1;
        else if (!p.IsReadOnly() || p.IsPersistent()) code = 2;
        else if (childLog.Contains("moved aside")) code = 3;
        p.SetInt("levelIndex", 8);
        // The new value must be readable in memory while Flush admits that it could not be saved.
        if (code == 0 && (p.GetInt("levelIndex") != 8 || p.Flush())) code = 4;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status below has a meaning only if the child ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: values lost, 2: not read-only, 3: moved aside, 4: write claimed";
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
    // Gives the owner write access again so that the last open is an ordinary one. It must find 7,
    // not the 8 the child set.
    fs::permissions(StorePath(), fs::perms::owner_read | fs::perms::owner_write);
    auto p = Open();
    EXPECT_EQ(p->GetInt("levelIndex"), 7) << "the protected file was left as it was";
}

TEST_F(PrefsTest, NoWritableFolderKeepsPreferencesInMemory) {
    // A regular file in the middle of the path stops the folder from being created even for root,
    // whom permission bits would not hold back.
    std::ofstream(dir.path / "blocker") << "a file where the folder should be";
    Prefs p((dir.path / "blocker" / "data").string(), log);
    EXPECT_FALSE(p.IsPersistent());
    EXPECT_TRUE(log.Contains("kept in memory only"));
    p.SetInt("oturum", 3);
    EXPECT_EQ(p.GetInt("oturum"), 3);
    EXPECT_FALSE(p.Flush());
    EXPECT_TRUE(log.Contains("not saved"));
    // A failed flush leaves the changes marked as pending instead of dropping them.
    EXPECT_TRUE(p.HasUnflushedChanges());
}

}  // namespace
