// AudioSource plays a clip on its own voice (Play, Stop, Pause, play position, loop) and one-shots
// on extra voices that overlap it and leave `clip` alone; pitch scales playback speed, so a clip
// at pitch 2 ends in half its length. AudioListener is where sounds are heard from. Sources are
// non-spatial (heard at full volume) unless `spatial` is set; only mono clips are placed in space.
#pragma once
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

class Audio;

class AudioSource final : public Component {
public:
    static constexpr const char* kTypeName = "AudioSource";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void Bindings(BindingVisitor& v) override;
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A different clip stops the source's own voice and resets its play position, so set the
    // clip before the position. One-shots still sounding go on.
    void setClip(std::shared_ptr<AudioClip> c);
    float pitch() const { return pitch_; }
    void setPitch(float p);  // applies at once to the own voice and sounding one-shots; below 0 reads as 0
    float volume() const { return volume_; }
    void setVolume(float v);  // 0..1
    bool loop() const { return loop_; }
    void setLoop(bool on);
    bool playOnAwake() const { return playOnAwake_; }
    void setPlayOnAwake(bool on) { playOnAwake_ = on; }
    bool spatial() const { return spatial_; }
    void setSpatial(bool on);

    // Plays `clip` from the play position last set (else from the start), restarting it when it
    // already plays.
    void Play();
    // Plays c once on an extra voice at volume x volumeScale and the source's pitch.
    void PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale = 1);
    // Stops the own voice and every one-shot; the play position goes back to 0.
    void Stop();
    void Pause();
    void UnPause();
    // True while the own voice or any of its one-shots is sounding (paused is not playing).
    bool isPlaying() const;
    // Voices sounding: the own one (0 or 1) plus one-shots.
    int voiceCount() const;
    // Play position of the own voice, seconds into the clip. Set while playing or paused it also
    // seeks; either way it is where the next Play starts. Clamped into the clip.
    double time() const;
    void setTime(double seconds);

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class Audio;
    Audio* System();
    void Detach();  // the Audio system is going away
    bool Active() const;
    void ReleaseVoice();

    std::shared_ptr<AudioClip> clip_;
    float pitch_ = 1;
    float volume_ = 1;
    bool loop_ = false;
    bool playOnAwake_ = true;
    bool spatial_ = false;

    Audio* audio_ = nullptr;
    unsigned voice_ = 0;                // OpenAL source of the own voice, 0 until first played
    const AudioClip* bound_ = nullptr;  // clip whose buffer is attached to voice_
    double startAt_ = 0;                // where the next Play starts
    bool warnedNoClip_ = false;
};

class AudioListener final : public Component {
public:
    static constexpr const char* kTypeName = "AudioListener";
    const char* TypeName() const override { return kTypeName; }
    ~AudioListener() override;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Audio;
    Audio* audio_ = nullptr;
};

}  // namespace engine
