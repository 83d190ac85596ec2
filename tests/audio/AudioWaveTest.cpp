// Listens to what OpenAL actually mixed: a child run of this test binary plays a tone into
// OpenAL's wave-file writer (the driver list is fixed once per process, hence the child), and
// the parent reads the file back with our WAV reader and checks the tone is in it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/audio/AudioTestWorld.h"

extern char** environ;

using namespace engine;

namespace {

// Run only as the child of WaveOutput.ToneReachesTheMix (it is disabled in normal runs).
TEST(WaveOutput, DISABLED_PlayIntoWaveFile) {
    const char* file = std::getenv("SINKHOLE_TEST_WAVE_FILE");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(Audio::SelectOutput(AudioOutput::WaveFile, file));
    TempFolder data;
    WorldOptions options;
    options.dataDir = data.str();
    options.captureLog = true;
    options.logToStderr = false;
    auto world = std::make_unique<World>(options);
    ASSERT_TRUE(world->GetSystem<Audio>().hasDevice());
    auto& s = world->CreateObject("Tone")->AddComponent<AudioSource>();
    s.setClip(audiotest::Tone("a440", 0.3));
    s.Play();
    ASSERT_TRUE(audiotest::PollUntil([&] { return !s.isPlaying(); }));
    world.reset();  // closing the device finishes the file's header
}

TEST(WaveOutput, ToneReachesTheMix) {
    TempFolder dir;
    std::string wav = dir.str() + "/mix.wav";
    std::string exe = "/proc/self/exe";
    std::vector<std::string> args = {exe, "--gtest_filter=WaveOutput.DISABLED_PlayIntoWaveFile",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ALSOFT_", 0) != 0) env.push_back(*e);
    env.push_back("SINKHOLE_TEST_WAVE_FILE=" + wav);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child run failed";

    Logger log;
    log.SetEchoToStderr(false);
    auto mix = AudioClip::LoadWav(wav, log);
    ASSERT_NE(mix, nullptr) << (log.Lines().empty() ? "" : log.Lines().back().text);
    // Mono-ize and look for the loud part; its zero crossings give the tone's frequency.
    const auto& s = mix->samples();
    int ch = mix->channels();
    std::vector<int> mono;
    for (size_t i = 0; i + ch <= s.size(); i += ch) mono.push_back(s[i]);
    auto first = std::find_if(mono.begin(), mono.end(), [](int v) { return std::abs(v) > 4000; });
    ASSERT_NE(first, mono.end()) << "the mix is silent";
    auto last = std::find_if(mono.rbegin(), mono.rend(), [](int v) { return std::abs(v) > 4000; }).base();
    double seconds = static_cast<double>(last - first) / mix->frequency();
    EXPECT_NEAR(seconds, 0.3, 0.03);
    int crossings = 0;
    for (auto it = first; it + 1 < last; ++it) crossings += (*it < 0) != (*(it + 1) < 0);
    EXPECT_NEAR(crossings / 2.0 / seconds, 440, 15);
}

}  // namespace
