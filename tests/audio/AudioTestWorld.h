// Shared set-up for the audio tests: a World on OpenAL's null output (so no sound card is needed),
// tone clips, and a real-time poll for states the mixer thread moves on its own.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/World.h"
#include "tests/prefs/TempFolder.h"

namespace audiotest {

inline std::unique_ptr<engine::World> MakeWorld(const std::string& dataDir, const std::string& gameDir) {
    engine::Audio::SelectOutput(engine::AudioOutput::Null);  // only the first call in the process counts
    engine::WorldOptions options;
    options.gameDir = gameDir;
    options.dataDir = dataDir;
    options.captureLog = true;
    options.logToStderr = false;
    options.types = {engine::RegisterAudioTypes};
    return std::make_unique<engine::World>(options);
}

inline std::shared_ptr<engine::AudioClip> Tone(const std::string& name, double seconds, double hz = 440) {
    return engine::AudioClip::Generate(
        name, seconds, 22050, [hz](double t) { return 0.5f * static_cast<float>(std::sin(6.283185307 * hz * t)); });
}

// Polls every 5 ms of real time until pred() holds; false after maxSeconds.
template <class F> bool PollUntil(F pred, double maxSeconds = 3) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct AudioWorld : ::testing::Test {
    TempFolder data;
    std::unique_ptr<engine::World> world;
    engine::Audio* audio = nullptr;

    void SetUp() override {
        world = MakeWorld(data.str(), SINKHOLE_SOURCE_DIR "/game");
        audio = &world->GetSystem<engine::Audio>();
        ASSERT_EQ(engine::Audio::selectedOutput(), engine::AudioOutput::Null);
        ASSERT_TRUE(audio->hasDevice()) << "the null output must always open";
    }
    engine::AudioSource& Source(const std::string& name, std::shared_ptr<engine::AudioClip> clip = nullptr) {
        auto& s = world->CreateObject(name)->AddComponent<engine::AudioSource>();
        s.setClip(std::move(clip));
        return s;
    }
};

}  // namespace audiotest
