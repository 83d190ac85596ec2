// Build settings: defaults, override file, environment, typed reads, secrets kept out of output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/platform/Http.h"
#include "engine/platform/Logger.h"
#include "engine/platform/Settings.h"

namespace fs = std::filesystem;

namespace {

// Writes small JSON files to a temporary directory, loads them into a Settings object and checks
// the values read back together with the messages logged on the way. Write returns the full path,
// so its result can be passed straight to Load. The log is captured because several rules concern
// its text: warnings must appear, and secrets must not. The directory is named by process id
// alone, so tests of one process reuse the name, each removing it in TearDown.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sinkhole-settings-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        log_.SetEchoToStderr(false);
        log_.SetCapture(true);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text) {
        // The stream closes at the end of this statement, so the file is complete before its path
        // is handed out.
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }
    fs::path dir_;
    engine::Logger log_;
};

TEST_F(SettingsTest, OverrideFileThenEnvironmentWin) {
    auto defaults =
        Write("d.json", R"({"statsUrl":"http://a","cipherKey":"k1","httpTimeout":60,"debug":false,"list":["x","y"]})");
    auto override = Write("o.json", R"({"statsUrl":"http://b","httpTimeout":12.5})");
    engine::Settings s;
    ASSERT_TRUE(s.Load(defaults, override,
                       {{"SINKHOLE_CIPHERKEY", "k2"},
                        {"SINKHOLE_DEBUG", "yes"},
                        {"SINKHOLE_UNKNOWN", "z"},
                        {"OTHER_STATSURL", "http://c"}},
                       log_));
    EXPECT_EQ(s.GetString("statsUrl"), "http://b");
    EXPECT_EQ(s.GetString("cipherKey"), "k2");
    EXPECT_DOUBLE_EQ(s.GetDouble("httpTimeout"), 12.5);
    EXPECT_TRUE(s.GetBool("debug"));
    EXPECT_FALSE(s.Has("unknown"));
    EXPECT_EQ(s.GetStringList("list"), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(log_.Contains("k2"));
}

// A number must parse as a whole: "12abc" gives the fallback, not 12, while "15.0" is accepted as
// the integer 15. A list held as text is split at commas, trimmed, and loses its empty items, so
// "a, b,,c" gives three.
TEST_F(SettingsTest, TypedReadsFallBackOnAbsentOrUnparsableValues) {
    engine::Settings s;
    s.Set("n", "42");
    s.Set("f", "15.0");
    s.Set("bad", "12abc");
    s.Set("csv", "a, b,,c");
    EXPECT_EQ(s.GetInt("n"), 42);
    EXPECT_EQ(s.GetInt("f"), 15);
    EXPECT_EQ(s.GetInt("bad", -1), -1);
    EXPECT_EQ(s.GetDouble("bad", 2.5), 2.5);
    EXPECT_EQ(s.GetBool("bad", true), true);
    EXPECT_EQ(s.GetString("absent", "fb"), "fb");
    EXPECT_EQ(s.GetStringList("csv"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(SettingsTest, MalformedOrMissingFilesAreLoggedAndRefused) {
    engine::Settings s;
    EXPECT_FALSE(s.Load((dir_ / "none.json").string(), "", {}, log_));
    EXPECT_TRUE(log_.Contains("cannot read"));
    // Valid JSON, but an array has no keys to read settings from, so it is refused with a
    // different message than an unreadable file.
    EXPECT_FALSE(s.Load(Write("bad.json", "[1,2]"), "", {}, log_));
    EXPECT_TRUE(log_.Contains("is not a JSON object"));
}

TEST_F(SettingsTest, DescribeHidesSecretsAndTheGameDefaultsAreComplete) {
    engine::Settings s;
    // The macro must expand to a string literal, since it is joined to the path at compile time.
    ASSERT_TRUE(s.Load(SINKHOLE_SOURCE_DIR "/game/settings.json", "", {}, log_));
    for (const char* key : {"statsUrl", "configUrl", "adListUrl", "ipEchoUrl", "geoUrl", "cipherKey", "appId",
                            "appVersion", "productName", "storeUrl", "httpConnectTimeout", "httpTimeout"})
        EXPECT_TRUE(s.Has(key)) << key;
    const std::string key = s.GetString("cipherKey");
    EXPECT_EQ(key.size(), 32u);
    // No position found means every character is a lowercase hex digit. Comparing positions and
    // sizes also keeps the key itself out of a failure message.
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(s.Describe().find(key), std::string::npos);
    EXPECT_NE(s.Describe().find("cipherKey=<hidden>"), std::string::npos);

    auto options = engine::HttpOptions::FromSettings(s);
    EXPECT_DOUBLE_EQ(options.connectTimeoutSeconds, s.GetDouble("httpConnectTimeout"));
    EXPECT_DOUBLE_EQ(options.timeoutSeconds, s.GetDouble("httpTimeout"));
}

}  // namespace

namespace {

TEST_F(SettingsTest, ValuesOfTheWrongKindWarnOnceNamingTheKeyAndTheDefault) {
    auto defaults = Write("d.json", R"({"statsUrl":42,"cipherKey":{"k":"secret-value"},"httpTimeout":"soon",
        "httpConnectTimeout":-5,"big":1e300,"fine":"http://x","count":"12"})");
    engine::Settings s;
    ASSERT_TRUE(s.Load(defaults, "", {}, log_));
    // The reads run while this array is being built, so every warning is already logged when the
    // loop starts. Numbers pass through std::to_string on both sides to share the text column: the
    // fallback 60 becomes "60.000000".
    struct Case {
        std::string got;
        std::string want;
        std::string logged;
    } cases[] = {
        {s.GetString("statsUrl", "http://default"), "http://default",
         "\"statsUrl\" should be text; using the default \"http://default\""},
        {s.GetString("cipherKey", "hidden"), "hidden", "\"cipherKey\" should be text; using the default value"},
        {std::to_string(s.GetDouble("httpTimeout", 60)), std::to_string(60.0), "\"httpTimeout\" should be a number"},
        {std::to_string(s.GetInt("big", 7)), "7", "\"big\" should be a whole number"},
        {s.GetString("fine"), "http://x", ""},
        {std::to_string(s.GetInt("count")), "12", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.logged;
        if (!c.logged.empty()) { EXPECT_EQ(log_.Count(c.logged), 1u) << c.logged; }
    }
    // A second read of the same bad value must not log again.
    s.GetString("statsUrl", "http://default");
    EXPECT_EQ(log_.Count("\"statsUrl\" should be text"), 1u) << "once per key";
    EXPECT_FALSE(log_.Contains("secret-value"));

    auto http = engine::HttpOptions::FromSettings(s);
    // -5 is a number but out of range, and "soon" is none at all; both fall back. Comparing with a
    // default HttpOptions keeps the test valid if those defaults change.
    EXPECT_EQ(http.connectTimeoutSeconds, engine::HttpOptions{}.connectTimeoutSeconds);
    EXPECT_EQ(http.timeoutSeconds, engine::HttpOptions{}.timeoutSeconds);
    EXPECT_TRUE(log_.Contains("\"httpConnectTimeout\" should be a number from"));
}

}  // namespace
