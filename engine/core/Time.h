// Game time (scaled), real time, frame times, time scale and frame count of one World.
// The fixed step is 0.02 s of game time; during fixed-step call-backs deltaTime reads it.
// Pause holds (a full-screen advert, a minimised window) stop game time whatever the scale, so
// one holder letting go, or game code setting the scale back to 1, cannot restart it under another.
#pragma once
#include <cstdint>

namespace engine {

class Time {
public:
    double time() const { return time_; }          // game time, seconds
    double realtime() const { return realtime_; }  // never stops
    double unscaledTime() const { return realtime_; }
    float deltaTime() const { return inFixedStep_ ? static_cast<float>(fixedDeltaTime_) : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    // Every HoldPause needs its ReleasePause; a release without a hold is ignored.
    void HoldPause() { ++pauseHolds_; }
    void ReleasePause() {
        if (pauseHolds_ > 0) --pauseHolds_;
    }
    bool pauseHeld() const { return pauseHolds_ > 0; }
    // The scale a frame advances by: 0 while any pause is held.
    float effectiveTimeScale() const { return pauseHolds_ > 0 ? 0.0f : timeScale_; }
    int64_t frameCount() const { return frameCount_; }
    double fixedDeltaTime() const { return fixedDeltaTime_; }
    double fixedTime() const { return fixedTime_; }
    bool inFixedStep() const { return inFixedStep_; }

private:
    friend class World;
    double time_ = 0;
    double realtime_ = 0;
    float deltaTime_ = 0;
    float unscaledDeltaTime_ = 0;
    float timeScale_ = 1;
    int pauseHolds_ = 0;
    int64_t frameCount_ = 0;
    double fixedDeltaTime_ = 0.02;
    double fixedTime_ = 0;
    double fixedAccumulator_ = 0;
    bool inFixedStep_ = false;
};

}  // namespace engine
