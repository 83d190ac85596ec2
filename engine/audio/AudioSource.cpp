// AudioSource and AudioListener: the component side; voices and buffers live in the Audio system.
// A source reaches the system lazily (first play), and calls that only read or stop never create
// it, so a source touched while its World shuts down does not bring a system back to life.
#include "engine/audio/AudioSource.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine {

namespace {
// Applies a component's clip, pitch, volume, loop and play position to its own OpenAL voice, and
// passes stops, pauses and changes of pitch, volume or placement on to its one-shots through
// Audio. Setters keep the new value even when there is no system or voice to receive it. Play uses
// up startAt_, obtains a voice on first need and attaches a buffer only when bound_ is not the
// current clip. Listeners keep themselves in Audio's list while enabled.
ALint StateOf(unsigned al) {
    ALint state = AL_INITIAL;
    if (al) alGetSourcei(al, AL_SOURCE_STATE, &state);
    return state;
}
}  // namespace

void AudioSource::Fields(FieldVisitor& v) {
    v("clip", clip_);
    v("pitch", pitch_);
    v("volume", volume_);
    v("loop", loop_);
    v("playOnAwake", playOnAwake_);
    v("spatial", spatial_);
}

void AudioSource::Bindings(BindingVisitor& v) {
    v("Play", &AudioSource::Play);
    v("Stop", &AudioSource::Stop);
    v("Pause", &AudioSource::Pause);
    v("UnPause", &AudioSource::UnPause);
}

// Covers a source freed without OnDestroy; OnDestroy clears audio_, so the source is not
// unregistered twice.
AudioSource::~AudioSource() {
    if (audio_) audio_->Unregister(this);
}

// Creates the link on first use and registers the source along with it. Only the play calls go
// through here; the others test audio_ directly.
Audio* AudioSource::System() {
    if (!audio_) {
        audio_ = &world().GetSystem<Audio>();
        audio_->Register(this);
    }
    return audio_;
}

// Forgets the voice without any OpenAL call. Clearing audio_ makes the later destructor skip
// Unregister.
void AudioSource::Detach() {
    audio_ = nullptr;
    voice_ = 0;
    bound_ = nullptr;
}

// Paused counts as active, because a paused voice still holds a position that time() can read and
// setTime() can move.
bool AudioSource::Active() const {
    if (!audio_ || !voice_ || !audio_->Current()) return false;
    ALint s = StateOf(voice_);
    return s == AL_PLAYING || s == AL_PAUSED;
}

void AudioSource::ReleaseVoice() {
    if (!audio_) return;
    audio_->FreeSource(voice_);
    voice_ = 0;
    bound_ = nullptr;
}

void AudioSource::setClip(std::shared_ptr<AudioClip> c) {
    // Setting the same clip again changes nothing, so a playing voice goes on and the play
    // position stays.
    if (c.get() == clip_.get()) return;
    if (audio_ && voice_ && audio_->Current()) {
        // OpenAL refuses to change the buffer of a playing or paused source, so the voice is
        // stopped before its buffer is detached.
        alSourceStop(voice_);
        alSourcei(voice_, AL_BUFFER, 0);
    }
    bound_ = nullptr;
    startAt_ = 0;
    clip_ = std::move(c);
}

void AudioSource::setPitch(float p) {
    pitch_ = std::isfinite(p) ? p : 1.0f;
    if (!audio_ || !audio_->Current()) return;
    // OpenAL does not take a negative pitch, so the device gets 0 while pitch_ keeps the value
    // that was set.
    if (voice_) alSourcef(voice_, AL_PITCH, std::max(0.0f, pitch_));
    audio_->RefreshOneShots(*this);
}

void AudioSource::setVolume(float v) {
    volume_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
    if (!audio_ || !audio_->Current()) return;
    if (voice_) audio_->ApplyVoice(voice_, *this, 1, true);
    audio_->RefreshOneShots(*this);
}

void AudioSource::setLoop(bool on) {
    loop_ = on;
    if (audio_ && voice_ && audio_->Current()) alSourcei(voice_, AL_LOOPING, on ? AL_TRUE : AL_FALSE);
}

void AudioSource::setSpatial(bool on) {
    spatial_ = on;
    if (!audio_ || !audio_->Current()) return;
    if (voice_) audio_->ApplyVoice(voice_, *this, 1, true);
    audio_->RefreshOneShots(*this);
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        world().log().Warning("AudioSource " + name() + ": cannot play while disabled or inactive");
        return;
    }
    Audio* a = System();
    // The start position is used up even if the call ends early below, so the Play after it starts
    // from 0 unless setTime is called again.
    double at = startAt_;
    startAt_ = 0;
    a->Record(*this, clip_.get(), volume_, false, at);
    if (!clip_) {
        // Warned once per source, so a Play repeated each frame without a clip does not flood the
        // log.
        if (!warnedNoClip_) world().log().Warning("AudioSource " + name() + ": Play without a clip");
        warnedNoClip_ = true;
        return;
    }
    if (!a->Current()) return;
    if (!voice_) voice_ = a->NewSource();
    if (!voice_) return;
    // Stopping first permits the buffer change below and makes alSourcePlay start afresh instead
    // of resuming a paused voice.
    alSourceStop(voice_);
    if (bound_ != clip_.get()) {
        unsigned buffer = a->BufferFor(clip_);
        if (!buffer) return;
        alSourcei(voice_, AL_BUFFER, static_cast<ALint>(buffer));
        bound_ = clip_.get();
    }
    alSourcei(voice_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
    a->ApplyVoice(voice_, *this, 1, true);
    // Set after the buffer, since an offset refers to the attached clip. 1.5 seconds at 44100 Hz
    // is sample 66150.
    alSourcei(voice_, AL_SAMPLE_OFFSET, static_cast<ALint>(std::llround(at * clip_->frequency())));
    alSourcePlay(voice_);
    a->CheckError("AudioSource::Play");
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale) {
    if (!isActiveAndEnabled()) {
        world().log().Warning("AudioSource " + name() + ": cannot play while disabled or inactive");
        return;
    }
    Audio* a = System();
    if (!c) {
        world().log().Warning("AudioSource " + name() + ": PlayOneShot without a clip");
        return;
    }
    a->Record(*this, c.get(), std::clamp(volume_, 0.0f, 1.0f) * volumeScale, true, 0);
    a->PlayOneShot(*this, c, volumeScale);
}

void AudioSource::Stop() {
    // Reset before the early return, so a position set before the first Play is dropped too.
    startAt_ = 0;
    if (!audio_) return;
    if (voice_ && audio_->Current()) alSourceStop(voice_);
    audio_->StopOneShots(*this);
}

void AudioSource::Pause() {
    if (!audio_ || !audio_->Current()) return;
    if (StateOf(voice_) == AL_PLAYING) alSourcePause(voice_);
    audio_->PauseOneShots(*this, true);
}

void AudioSource::UnPause() {
    if (!audio_ || !audio_->Current()) return;
    // The state check matters: alSourcePlay on a voice that already plays would restart it from
    // the beginning.
    if (StateOf(voice_) == AL_PAUSED) alSourcePlay(voice_);
    audio_->PauseOneShots(*this, false);
}

bool AudioSource::isPlaying() const { return voiceCount() > 0; }

int AudioSource::voiceCount() const {
    if (!audio_ || !audio_->Current()) return 0;
    return (StateOf(voice_) == AL_PLAYING ? 1 : 0) + audio_->SoundingOneShots(*this);
}

double AudioSource::time() const {
    // Without an active voice the answer is where the next Play will start, which is 0 after a
    // clip has run out.
    if (!Active() || !clip_) return startAt_;
    ALint offset = 0;
    alGetSourcei(voice_, AL_SAMPLE_OFFSET, &offset);
    return static_cast<double>(offset) / clip_->frequency();
}

void AudioSource::setTime(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0;
    seconds = std::max(0.0, seconds);
    // The limit is the last frame, not the length: 2 seconds into a clip of 44100 frames at 44100
    // Hz becomes 44099 / 44100. An empty clip gives 0, and without a clip only the lower bound
    // applies.
    if (clip_)
        seconds =
            std::min(seconds, static_cast<double>(clip_->frames() ? clip_->frames() - 1 : 0) / clip_->frequency());
    // Play restarts a sounding voice from startAt_, so a seek is also where the next Play starts.
    startAt_ = seconds;
    if (Active()) alSourcei(voice_, AL_SAMPLE_OFFSET, static_cast<ALint>(std::llround(seconds * clip_->frequency())));
}

void AudioSource::OnCreate() {}

void AudioSource::OnEnable() {
    if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
    if (!audio_) return;
    audio_->Unregister(this);
    audio_ = nullptr;
}

AudioListener::~AudioListener() {
    if (audio_)
        audio_->listeners_.erase(std::remove(audio_->listeners_.begin(), audio_->listeners_.end(), this),
                                 audio_->listeners_.end());
}

void AudioListener::OnEnable() {
    audio_ = &world().GetSystem<Audio>();
    // Checked first so that enabling twice does not list the listener twice.
    if (std::find(audio_->listeners_.begin(), audio_->listeners_.end(), this) == audio_->listeners_.end())
        audio_->listeners_.push_back(this);
}

void AudioListener::OnDisable() {
    if (!audio_) return;
    audio_->listeners_.erase(std::remove(audio_->listeners_.begin(), audio_->listeners_.end(), this),
                             audio_->listeners_.end());
    audio_ = nullptr;
}

}  // namespace engine
