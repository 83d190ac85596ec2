// The sinkhole command line as a contract: exit codes, the log file format and the dump.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "AppArgs.h"
#include "TestWorld.h"
#include "engine/core/World.h"
#include "engine/platform/Http.h"
#include "server/Server.h"
#include "tests/support/ServicesStandIn.h"

using testing_support::MakeTempDir;
using testing_support::RunArgs;
using testing_support::Slurp;

namespace {

// Each test drives the program from outside, mostly by passing a command line to RunArgs and
// reading back the dump or log it left behind. GoogleTest builds a new fixture per test, so every
// test starts with its own empty directory, and all inputs, settings and results live there. The
// game folder is the real one from the source tree, so scene numbers and object names in the tests
// must match its content.
struct AppTest : ::testing::Test {
    std::string dir = MakeTempDir("sinkhole-app");
    std::string game = testing_support::SourceDir() + "/game";
    void TearDown() override { std::filesystem::remove_all(dir); }
};

}  // namespace

TEST_F(AppTest, HeadlessRunWritesLogAndDump) {
    // The temporary stream is closed at the end of this statement, so the input file is complete
    // on disk before RunArgs reads it.
    std::ofstream(dir + "/in.jsonl") << R"({"t": 0.1, "key": "K"})"
                                     << "\n";
    int rc = RunArgs({"--headless",
                      "--game",
                      game,
                      "--scene",
                      "0",
                      "--frames",
                      "12",
                      "--dt",
                      "0.05",
                      "--data-dir",
                      dir + "/data",
                      "--log",
                      dir + "/log.tsv",
                      "--dump",
                      dir + "/dump.json",
                      "--input",
                      dir + "/in.jsonl",
                      "--screen",
                      "640x480",
                      "--seed",
                      "7"});
    EXPECT_EQ(rc, 0);
    auto dump = nlohmann::json::parse(Slurp(dir + "/dump.json"));
    EXPECT_EQ(dump["frame"], 12);
    // Twelve frames of 0.05 s make 0.6 s; the tolerance absorbs the rounding of repeated addition.
    EXPECT_NEAR(dump["time"].get<double>(), 0.6, 1e-6);
    ASSERT_TRUE(dump["objects"].is_array());
    // Both checks are ASSERTs because the next lines index the first object, which needs a
    // non-empty array.
    ASSERT_FALSE(dump["objects"].empty());
    auto& first = dump["objects"][0];
    // Tests that walk the dump read these keys with defaults, so a renamed key would look like an
    // inactive or childless object there; here it fails by name.
    for (const char* key : {"name", "tag", "layer", "activeSelf", "active", "position", "children", "components"})
        EXPECT_TRUE(first.contains(key)) << key;
}

TEST_F(AppTest, SceneFileOutsideTheBuildListOpensOrFailsCleanly) {
    // A scene file that cannot be opened gives 3, the code for a failed start, not the 2 used for
    // a malformed command line.
    EXPECT_EQ(RunArgs({"--headless", "--game", game, "--scene-file", dir + "/missing.json", "--frames", "2",
                       "--data-dir", dir + "/data"}),
              3);
    // The test starts no ad server for this address, and the run must still finish with 0.
    std::ofstream(dir + "/settings.json") << R"({"adServerUrl": "http://127.0.0.1:1"})";
    int rc = RunArgs({"--headless", "--game", game, "--scene-file", game + "/scenes/adsdemo.json", "--frames", "5",
                      "--settings", dir + "/settings.json", "--data-dir", dir + "/data", "--dump", dir + "/dump.json"});
    EXPECT_EQ(rc, 0);
    std::string dump = Slurp(dir + "/dump.json");
    // The quotes make this match a whole JSON string, and searching the text finds the button at
    // whatever depth it sits in the object tree.
    EXPECT_NE(dump.find("\"LoadInterstitialButton\""), std::string::npos);
}

TEST_F(AppTest, LogLinesHaveFrameTimeLevelAndEscapedText) {
    engine::WorldOptions o;
    o.dataDir = dir;
    o.gameDir = game;
    o.logFile = dir + "/log.tsv";
    o.logToStderr = false;
    {
        // The inner scope destroys the world before the log is read, so the check does not depend
        // on when the logger flushes.
        engine::World w(o);
        w.RunFrames(3, 0.25);
        w.log().Info("two\nlines\tand tab");
    }
    std::string text = Slurp(dir + "/log.tsv");
    // Three frames of 0.25 s give frame 3 and time 0.750. A newline in the message is escaped so
    // one message stays on one line, but a tab is kept, so a reader must split on the first three
    // tabs only.
    EXPECT_NE(text.find("3\t0.750\tinfo\ttwo\\nlines\tand tab\n"), std::string::npos) << text;
}

TEST_F(AppTest, BadStartsExitNonZero) {
    std::ofstream(dir + "/bad.jsonl") << "{not json\n";
    std::ofstream(dir + "/bad-settings.json") << "[1,2";
    struct Case {
        std::vector<std::string> args;
        // 2 means the arguments themselves are refused, as with --frames and --seconds together; 3
        // means they parse but the scene, game folder, input or settings cannot be loaded.
        int rc;
    } cases[] = {
        {{"--headless", "--game", game, "--scene", "99"}, 3},
        {{"--headless", "--game", dir + "/no-such-game"}, 3},
        {{"--headless", "--game", game, "--input", dir + "/none.jsonl"}, 3},
        {{"--headless", "--game", game, "--input", dir + "/bad.jsonl"}, 3},
        {{"--headless", "--game", game, "--settings", dir + "/bad-settings.json"}, 3},
        {{"--headless", "--frames", "x"}, 2},
        {{"--headless", "--screen", "100by100"}, 2},
        {{"--frames", "3", "--seconds", "1"}, 2},
        {{"--bogus"}, 2},
    };
    for (auto& c : cases) EXPECT_EQ(RunArgs(c.args), c.rc) << c.args.back();
}

// --autopilot plays the level through the stick and buttons: the second level is won within
// 60 s, while the same run without it leaves the win panel closed.
TEST_F(AppTest, AutopilotWinsTheSecondLevelFromTheCommandLine) {
    // Runs the whole program once and reports whether the win panel is open at the end. Both calls
    // write the same dump path, so each result is parsed before the next run replaces it.
    auto winPanelActive = [&](bool autopilot) {
        std::vector<std::string> args{"--headless", "--game",      game,     "--scene",         "3", "--seconds", "60",
                                      "--data-dir", dir + "/data", "--dump", dir + "/dump.json"};
        if (autopilot) args.push_back("--autopilot");
        EXPECT_EQ(RunArgs(args), 0);
        auto dump = nlohmann::json::parse(Slurp(dir + "/dump.json"));
        // Returns 1 for an open panel, 0 for a closed one and -1 when this subtree has none. It is
        // a std::function because the lambda has to call itself.
        std::function<int(const nlohmann::json&)> find = [&](const nlohmann::json& o) -> int {
            if (o.value("name", "") == "WinPanel") return o.value("active", false) ? 1 : 0;
            // The test is r >= 0, not r > 0, so a closed panel also ends the search.
            for (const auto& c : o.value("children", nlohmann::json::array()))
                if (int r = find(c); r >= 0) return r;
            return -1;
        };
        for (const auto& o : dump["objects"])
            if (int r = find(o); r >= 0) return r == 1;
        // Without this failure a dump lacking the panel would return false and satisfy the run
        // without autopilot.
        ADD_FAILURE() << "no win panel in the dump";
        return false;
    };
    EXPECT_TRUE(winPanelActive(true));
    EXPECT_FALSE(winPanelActive(false));
}

TEST(AppArgs, NumbersOutOfRangeAreRefusedWithAClearLine) {
    // The last row has two values that could each be reasonable, but 1e6 s in steps of 0.0001 s is
    // 1e10 frames, more than the 2e9 already refused for --frames.
    const std::vector<std::vector<std::string>> refused = {
        {"--scene", "1e10"},
        {"--scene", "-1"},
        {"--scene", "1.5"},
        {"--frames", "1e300"},
        {"--frames", "2e9"},
        {"--seconds", "1e300"},
        {"--seconds", "nan"},
        {"--seconds", "-1"},
        {"--dt", "1e-300"},
        {"--dt", "0"},
        {"--dt", "2"},
        {"--seed", "1e30"},
        {"--seed", "-3"},
        {"--seed", "99999999999999999999999"},
        {"--screen", "640x480junk"},
        {"--screen", "0x480"},
        {"--seconds", "1e6", "--dt", "0.0001"},
    };
    // Copied by value because argv needs writable char pointers. They point into these strings, so
    // the copy must live until ParseArgs returns.
    for (auto args : refused) {
        std::vector<char*> argv{const_cast<char*>("sinkhole")};
        for (auto& a : args) argv.push_back(a.data());
        // Fresh options and error text per row, so a message left by an earlier row cannot pass
        // the check below.
        sinkhole_app::Options o;
        std::string error;
        EXPECT_FALSE(sinkhole_app::ParseArgs(static_cast<int>(argv.size()), argv.data(), o, error)) << args[1];
        EXPECT_FALSE(error.empty()) << args[1];
    }
    // The seed is the largest 64-bit unsigned value. A double would round it to 2^64, so this
    // passes only if the digits are read as an integer.
    std::vector<std::string> fine = {"--scene",  "3",      "--seed",   "18446744073709551615",
                                     "--dt",     "0.0001", "--frames", "1000000000",
                                     "--screen", "640x480"};
    std::vector<char*> argv{const_cast<char*>("sinkhole")};
    for (auto& a : fine) argv.push_back(a.data());
    sinkhole_app::Options o;
    std::string error;
    ASSERT_TRUE(sinkhole_app::ParseArgs(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
    EXPECT_EQ(o.scene, 3);
    EXPECT_EQ(o.seed, 18446744073709551615ull);
    EXPECT_EQ(o.frames, 1000000000L);
}

// Answers in flight when a run ends are delivered (or cancelled with one line) before it exits,
// so a run logs the same lines however slow the network was.
TEST_F(AppTest, TransfersInFlightAtTheEndAreDeliveredOrCancelledWithALine) {
    std::filesystem::create_directories(dir + "/served");
    std::ofstream(dir + "/served/hello.txt") << "hi";
    testing_support::ServicesStandIn server;
    testing_support::StandInOptions so;
    so.dataDir = dir + "/served";
    so.cipherKey = "0123456789abcdef0123456789abcdef";
    so.threads = 64;
    std::string error;
    ASSERT_TRUE(server.Start(so, &error)) << error;
    engine::WorldOptions o;
    o.dataDir = dir + "/data";
    o.gameDir = game;
    o.captureLog = true;
    o.logToStderr = false;
    engine::World w(o);
    w.log().SetCapture(true);
    services::Fault slow;
    // Two frames cover about 33 ms of game time, so a 300 ms delay is meant to leave the answer
    // pending when FinishTransfers begins; its 5 s limit is then ample.
    slow.delayMs = 300;
    server.SetFault("/hello.txt", slow);
    // The callbacks write to locals declared after the world, which are destroyed before it. No
    // transfer may therefore still be pending when the test ends.
    std::string answer;
    w.http().Get(server.BaseUrl() + "/hello.txt", [&](const engine::HttpResult& r) { answer = r.body; });
    w.RunFrames(2, 1.0 / 60);
    sinkhole_app::FinishTransfers(w, 5.0);
    EXPECT_EQ(answer, "hi");
    EXPECT_EQ(w.http().InFlight(), 0u);

    // A 3 s answer against a 0.2 s limit forces the other outcome: the callback is not run and a
    // single line reports the cancelled count.
    slow.delayMs = 3000;
    server.SetFault("/hello.txt", slow);
    bool called = false;
    w.http().Get(server.BaseUrl() + "/hello.txt", [&](const engine::HttpResult&) { called = true; });
    sinkhole_app::FinishTransfers(w, 0.2);
    EXPECT_FALSE(called);
    EXPECT_EQ(w.log().Count("1 transfer(s) still running at the end of the run; cancelled"), 1u);
    server.Stop();
}
