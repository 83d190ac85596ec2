// VideoPlayer: the main-thread half of playback. The clock is the World's real time from the
// moment the first picture is shown; the sound starts with that picture and is moved back into
// step when it drifts (an audio device runs on its own clock).
#include "engine/video/VideoPlayer.h"

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine {

namespace {
constexpr double kSyncEvery = 0.5;      // seconds of playback between sound checks
constexpr double kMaxDrift = 0.08;      // sound further off the picture than this is moved
constexpr double kHeadlessWait = 0.25;  // longest a headless frame waits for a due picture
}  // namespace

void VideoPlayer::Fields(FieldVisitor& v) {
    v("url", url);
    v("targetTexture", targetTexture);
    v("audioSource", audioSource);
    v("isLooping", isLooping);
    v("playOnAwake", playOnAwake);
    v("loopPointReached", loopPointReached);
}

void VideoPlayer::Bindings(BindingVisitor& b) {
    b("Play", &VideoPlayer::Play);
    b("Stop", &VideoPlayer::Stop);
    b("Prepare", &VideoPlayer::Prepare);
}

VideoPlayer::~VideoPlayer() { decoder_.Stop(); }

double VideoPlayer::Now() const { return Behaviour::time().realtime(); }

// Leaves preparing_ false when url is empty, which Play() reads as "nothing started". Otherwise
// the flag stays true through playback until Stop() or Finish(), because OnUpdate() does nothing
// without it.
void VideoPlayer::Prepare() {
    if (preparing_ || playing_) return;
    lastError_.clear();
    if (url.empty()) {
        lastError_ = "no file set";
        log().Warning("VideoPlayer " + name() + ": cannot prepare, no file set");
        return;
    }
    // The size is read once here, so a texture assigned or resized later doesn't change the size
    // of pictures already being decoded; 0 keeps the file's own.
    int w = targetTexture ? targetTexture->width() : 0;
    int h = targetTexture ? targetTexture->height() : 0;
    decoder_.Start(url, w, h);
    preparing_ = true;
}

void VideoPlayer::Play() {
    if (playing_) return;
    playRequested_ = true;
    Prepare();
    // If a Prepare() was already under way, preparing_ is still true and the request simply joins
    // it.
    if (!preparing_) playRequested_ = false;
}

void VideoPlayer::Stop() {
    decoder_.Stop();
    preparing_ = playRequested_ = playing_ = false;
    // The source is silenced only while it still holds this player's clip; one that has since been
    // given another clip plays on.
    if (audioSource && sound_ && audioSource->clip() == sound_) audioSource->Stop();
}

bool VideoPlayer::isPrepared() const { return preparing_ && decoder_.state() == VideoDecoder::State::Ready; }

double VideoPlayer::playbackTime() const { return playing_ ? Now() - startedAt_ : 0; }

void VideoPlayer::OnEnable() {
    if (playOnAwake && !url.empty()) Play();
}

void VideoPlayer::OnDisable() { Stop(); }

void VideoPlayer::OnUpdate() {
    if (!preparing_) return;
    const bool headless = waitForDecode_ < 0 ? world().options().headless : waitForDecode_ == 1;
    VideoDecoder::State state = decoder_.state();
    // Blocks only once Play() was asked for; a bare Prepare() never holds up a frame.
    if (state == VideoDecoder::State::Opening && headless && playRequested_) {
        decoder_.WaitForFrame(kHeadlessWait);
        state = decoder_.state();
    }
    if (state == VideoDecoder::State::Failed) {
        lastError_ = decoder_.error();
        log().Error("VideoPlayer " + name() + ": cannot play " + url + ": " + lastError_);
        Stop();
        return;
    }
    if (state != VideoDecoder::State::Ready) return;
    if (!playing_) {
        if (playRequested_) Begin();
        if (!playing_) return;
    }

    const double t = Now() - startedAt_;
    VideoFrame frame;
    bool got = false;
    // Takes every picture that is due and keeps the newest. With pictures at 0.04, 0.08 and 0.12
    // waiting and t = 0.13, all three are popped, only 0.12 reaches the texture, and framesShown_
    // rises by one.
    for (;;) {
        double due = 0;
        if (!decoder_.PeekTime(&due)) {
            // The worker is behind: a headless run waits for the due picture, a window shows late.
            if (!headless || decoder_.endOfStream()) break;
            decoder_.WaitForFrame(kHeadlessWait);
            if (!decoder_.PeekTime(&due)) break;
        }
        if (due > t + 1e-9) break;
        // Pop() stands first so that it still runs when got is already true; the other way round,
        // || would skip it and the loop would never advance.
        got = decoder_.Pop(&frame) || got;
    }
    if (got) {
        lastFrameTime_ = frame.time;
        ++framesShown_;
        if (targetTexture) targetTexture->SetImage(std::move(frame.image));
    }
    KeepSoundInStep(t);

    double peek = 0;
    // The end is tested before the queue: once the worker has finished, an empty queue stays
    // empty.
    if (decoder_.endOfStream() && !decoder_.PeekTime(&peek)) {
        const VideoInfo info = decoder_.info();
        const double frameLength = info.frameRate > 0 ? 1.0 / info.frameRate : 0;
        // The last picture keeps its full time on screen: at 25 frames per second, one due at 9.96
        // ends playback at 10.0. With no declared rate it ends at once.
        if (t + 1e-9 >= lastFrameTime_ + frameLength) Finish();
    }
}

void VideoPlayer::Begin() {
    playRequested_ = false;
    playing_ = true;
    startedAt_ = Now();
    lastSync_ = 0;
    lastFrameTime_ = 0;
    framesShown_ = 0;
    if (auto s = decoder_.TakeSound()) {
        sound_ = std::make_shared<AudioClip>(url, s->channels, s->frequency, std::move(s->samples));
        soundFor_ = url;
    } else if (soundFor_ != url || !decoder_.info().hasSound) {
        sound_.reset();  // a replay of the same file reuses the clip it decoded before
    }
    StartSound();
}

void VideoPlayer::StartSound() {
    if (!sound_) return;
    if (!audioSource) {
        AudioSource* found = object().GetComponent<AudioSource>();
        if (!found) {
            found = &object().AddComponent<AudioSource>();
            found->setPlayOnAwake(false);
        }
        audioSource = Ref<AudioSource>(found);
    }
    // Repeating is done by Finish() calling Play(), so the clip itself must not loop.
    audioSource->setLoop(false);
    audioSource->setClip(sound_);
    audioSource->setTime(0);
    audioSource->Play();
}

void VideoPlayer::KeepSoundInStep(double t) {
    if (!sound_ || !audioSource || audioSource->clip() != sound_) return;
    if (t - lastSync_ < kSyncEvery) return;
    // Set even when nothing is moved, which keeps the checks at least kSyncEvery apart.
    lastSync_ = t;
    // A track shorter than the pictures is left ended, not sought past its length.
    if (!audioSource->isPlaying() || t >= sound_->length()) return;
    // At t = 10, sound at 9.95 is left alone, while sound at 9.90 is moved to 10.
    if (std::fabs(audioSource->time() - t) > kMaxDrift) audioSource->setTime(t);
}

void VideoPlayer::Finish() {
    const std::string early = decoder_.error();
    if (!early.empty()) log().Warning("VideoPlayer " + name() + ": " + url + ": " + early);
    decoder_.Stop();
    // Cleared before the event, so a listener may call Play() itself; the looping Play() below
    // then finds preparing_ set and starts nothing twice.
    preparing_ = playing_ = false;
    loopPointReached.Invoke(world());
    if (isLooping && isActiveAndEnabled()) Play();
}

}  // namespace engine
