// VideoPlayer plays a local video file into a render texture: the pictures at the file's frame
// rate on real time (it goes on while the game's time scale is 0), the sound through an
// AudioSource on the same object, held to the picture's clock. Decoding runs ahead on a worker
// thread; the main thread only moves finished pictures into the texture. Headless runs wait for
// the picture that is due, so a fixed-dt run shows the same frames every time. No seeking, no
// playback speed, no network sources; the file is read from the start on every Play.
#pragma once
#include <memory>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/render/Texture.h"
#include "engine/video/VideoDecoder.h"

namespace engine {

class VideoPlayer final : public Behaviour {
public:
    static constexpr const char* kTypeName = "VideoPlayer";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void Bindings(BindingVisitor& b) override;
    ~VideoPlayer() override;

    std::string url;                               // a local file path
    std::shared_ptr<RenderTexture> targetTexture;  // pictures are scaled to its size
    Ref<AudioSource> audioSource;                  // none: one is found or added on this object
    bool isLooping = false;
    bool playOnAwake = false;
    Event loopPointReached;  // the last picture has been shown

    // Opens the file and decodes ahead; isPrepared() turns true when the first picture is there.
    void Prepare();
    // Starts playback from the beginning (preparing first when needed); no-op while playing.
    void Play();
    // Stops playback and decoding; the texture keeps the last picture shown.
    void Stop();
    bool isPrepared() const;
    bool isPlaying() const { return playing_; }
    // Seconds of playback since the first picture was shown.
    double playbackTime() const;
    int64_t frame() const { return framesShown_; }  // pictures shown since Play
    VideoInfo info() const { return decoder_.info(); }
    // Whether a frame waits for the picture that is due when the worker is behind; by default
    // headless runs wait (same frames every run) and windowed ones show late instead.
    void setWaitForDecode(bool on) { waitForDecode_ = on ? 1 : 0; }
    // The error of the last file, "" when it played (or is playing) fine.
    const std::string& lastError() const { return lastError_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    void Begin();
    void Finish();
    void StartSound();
    void KeepSoundInStep(double t);
    double Now() const;

    VideoDecoder decoder_;
    bool preparing_ = false;
    bool playRequested_ = false;
    bool playing_ = false;
    double startedAt_ = 0;
    double lastFrameTime_ = 0;
    double lastSync_ = 0;
    int64_t framesShown_ = 0;
    std::shared_ptr<AudioClip> sound_;
    std::string soundFor_;  // the path sound_ was decoded from
    std::string lastError_;
    int waitForDecode_ = -1;  // -1: as the World is headless or not
};

}  // namespace engine
