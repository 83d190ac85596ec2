// A child process flushes complete sets of preferences in a loop and is killed with SIGKILL at
// random moments; after every kill the store must open cleanly and hold one whole flushed set,
// never a mix, and never less than the child had been told was flushed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <random>

#include "engine/platform/Logger.h"
#include "engine/platform/Prefs.h"
#include "tests/prefs/TempFolder.h"

using engine::Prefs;

namespace {

constexpr int kInts = 10, kFloats = 5, kStrings = 5;

// Generation g of the set. Odd and even sets differ in which keys exist and in one key's type,
// so a half-applied flush shows as a wrong key list as well as wrong values.
void WriteSet(Prefs& p, int g) {
    p.SetInt("gen", g);
    for (int k = 0; k < kInts; ++k) p.SetInt("i" + std::to_string(k), g * 10 + k);
    for (int k = 0; k < kFloats; ++k) p.SetFloat("f" + std::to_string(k), static_cast<float>(g) + 0.25f * k);
    for (int k = 0; k < kStrings; ++k)
        p.SetString("s" + std::to_string(k), "set " + std::to_string(g) + " " + std::string(600 + k * 300, 'a' + k));
    if (g % 2) {
        p.SetString("odd", std::to_string(g));
        p.SetInt("t", g);
    } else {
        p.DeleteKey("odd");
        p.SetString("t", std::to_string(g));
    }
}

// Empty when the store holds exactly generation g's set; otherwise what differs.
std::string Mismatch(const Prefs& p, int g) {
    auto expect = [&](bool ok, const std::string& what) { return ok ? std::string() : what + "; "; };
    std::string out;
    for (int k = 0; k < kInts; ++k)
        out += expect(p.GetInt("i" + std::to_string(k), -1) == g * 10 + k, "i" + std::to_string(k));
    for (int k = 0; k < kFloats; ++k)
        out += expect(p.GetFloat("f" + std::to_string(k), -1) == static_cast<float>(g) + 0.25f * k,
                      "f" + std::to_string(k));
    for (int k = 0; k < kStrings; ++k)
        out += expect(p.GetString("s" + std::to_string(k)) ==
                          "set " + std::to_string(g) + " " + std::string(600 + k * 300, 'a' + k),
                      "s" + std::to_string(k));
    if (g % 2) {
        out += expect(p.GetString("odd") == std::to_string(g), "odd");
        out += expect(p.GetInt("t", -1) == g, "t");
    } else {
        out += expect(!p.HasKey("odd"), "odd present");
        out += expect(p.GetString("t") == std::to_string(g), "t");
    }
    out += expect(p.Keys().size() == static_cast<size_t>(1 + kInts + kFloats + kStrings + 1 + (g % 2)), "key count");
    return out;
}

[[noreturn]] void FlushForever(const std::string& folder, int reportFd) {
    engine::Logger log;
    log.SetEchoToStderr(false);
    Prefs p(folder, log);
    for (int g = p.GetInt("gen") + 1;; ++g) {
        WriteSet(p, g);
        if (!p.Flush()) _exit(3);
        if (write(reportFd, &g, sizeof g) != sizeof g) _exit(4);
    }
}

TEST(PrefsCrashTest, SigkillAtAnyMomentLeavesOneCompleteFlush) {
    TempFolder dir;
    std::mt19937 rng(20261222);
    int lastReported = 0;
    int reachedGeneration = 0;
    // ./run fuzz asks for more kills through SINKHOLE_PREFS_KILLS; the everyday suite runs 40.
    int kills = 40;
    if (const char* env = std::getenv("SINKHOLE_PREFS_KILLS")) kills = std::clamp(std::atoi(env), 1, 100000);
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            FlushForever(dir.str(), fds[1]);
        }
        close(fds[1]);
        // Most kills come after the child has flushed; some land while it is still opening
        // (and recovering) the store.
        if (kill % 4 != 3) {
            int g = 0;
            ASSERT_EQ(read(fds[0], &g, sizeof g), static_cast<ssize_t>(sizeof g));
            lastReported = g;
        }
        usleep(std::uniform_int_distribution<int>(0, 4000)(rng));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with status " << WEXITSTATUS(status);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        for (int g = 0; read(fds[0], &g, sizeof g) == static_cast<ssize_t>(sizeof g);) lastReported = g;
        close(fds[0]);

        engine::Logger log;
        log.SetEchoToStderr(false);
        log.SetCapture(true);
        Prefs p(dir.str(), log);
        ASSERT_TRUE(p.IsPersistent());
        EXPECT_FALSE(log.Contains("moved aside"));
        const int g = p.GetInt("gen");
        EXPECT_GE(g, lastReported) << "a flush the child saw complete was lost";
        if (g > 0) { EXPECT_EQ(Mismatch(p, g), "") << "generation " << g; }
        reachedGeneration = g;
    }
    // The child really was flushing between kills, not just starting up.
    EXPECT_GT(reachedGeneration, 40);
}

}  // namespace
