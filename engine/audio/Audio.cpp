// OpenAL device and context per World, buffers per clip, the one-shot voices and the play record.
// Every OpenAL call first makes this World's context current on the calling thread (thread-local
// contexts where the library has them), so several Worlds in one process do not mix their state.
#include "engine/audio/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

namespace engine {

namespace {

// Chooses the process-wide OpenAL output once, then runs one World's voices on its own device and
// context. The first Audio to open settles the choice under g_outputMutex through environment
// variables, which must be set before alcOpenDevice. After that, sources ask for buffers and
// voices, finished voices return to a small spare pool, and EndFrame reaps one-shots, drops
// buffers of dead clips and moves the listener and spatial voices. Methods that reach OpenAL
// depend on Current() having selected the context, and do no OpenAL work when it reports a silent
// World.
std::mutex g_outputMutex;
AudioOutput g_requested = AudioOutput::Auto;
AudioOutput g_selected = AudioOutput::Auto;
std::string g_waveFile;
bool g_fixed = false;    // OpenAL has read its driver list; nothing can change it any more
std::string g_confFile;  // written for the wave writer; OpenAL reads it once, at its first use

const char* OutputName(AudioOutput o) {
    switch (o) {
        case AudioOutput::Default: return "default device";
        case AudioOutput::Null: return "null output";
        case AudioOutput::WaveFile: return "wave file";
        default: return "auto";
    }
}

// Looks for a sound server first, then for a playback device. PULSE_SERVER counts by being set;
// its server is not contacted.
bool SoundOutputPresent() {
    std::error_code ec;
    if (std::getenv("PULSE_SERVER")) return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
        std::filesystem::path r(run);
        if (std::filesystem::exists(r / "pulse" / "native", ec) || std::filesystem::exists(r / "pipewire-0", ec))
            return true;
    }
    // The error_code overloads keep a missing or unreadable /dev/snd from throwing: the loop
    // simply ends and the answer is false.
    for (auto it = std::filesystem::directory_iterator("/dev/snd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string n = it->path().filename().string();
        // Device names such as pcmC0D0p end in p for playback and pcmC0D0c in c for capture, so a
        // machine with only a microphone does not count.
        if (n.rfind("pcmC", 0) == 0 && !n.empty() && n.back() == 'p') return true;  // a playback PCM
    }
    return false;
}

std::string ChooseOutput();

// Settles the process's driver list before the first device opens. Returns a note for the log,
// the same for every World so that runs in one process log alike.
std::string FixOutput() {
    // Kept across calls, so a second World gets the text of the first choice without choosing
    // again.
    static std::string note;
    std::lock_guard<std::mutex> lock(g_outputMutex);
    if (g_fixed) return note;
    g_fixed = true;
    note = ChooseOutput();
    return note;
}

// Runs with g_outputMutex already held by FixOutput, so it must not lock it or call
// selectedOutput(). An output requested explicitly skips both environment checks below; only Auto
// reads them.
std::string ChooseOutput() {
    AudioOutput out = g_requested;
    std::string wave = g_waveFile;
    if (out == AudioOutput::Auto) {
        if (std::getenv("ALSOFT_DRIVERS") || std::getenv("ALSOFT_CONF")) {
            // Recorded as Default although the user's own driver list decides what really opens.
            g_selected = AudioOutput::Default;
            return "Audio: OpenAL driver list taken from the environment";
        }
        std::string env = std::getenv("SINKHOLE_AUDIO") ? std::getenv("SINKHOLE_AUDIO") : "";
        // For example "wave:/tmp/a.wav" gives the file "/tmp/a.wav". A bare "wave:" has size 5,
        // fails the length test and falls through to detection, as does any unknown word.
        if (env == "null") out = AudioOutput::Null;
        else if (env == "default") out = AudioOutput::Default;
        else if (env.rfind("wave:", 0) == 0 && env.size() > 5) {
            out = AudioOutput::WaveFile;
            wave = env.substr(5);
        } else out = SoundOutputPresent() ? AudioOutput::Default : AudioOutput::Null;
    }
    // setenv here is safe enough: it runs once, before OpenAL or any audio thread exists.
    if (out == AudioOutput::Null) {
        ::setenv("ALSOFT_DRIVERS", "null", 1);
    } else if (out == AudioOutput::WaveFile) {
        // The process id keeps two processes running at once from overwriting each other's
        // configuration.
        auto conf =
            std::filesystem::temp_directory_path() / ("sinkhole-openal-" + std::to_string(::getpid()) + ".conf");
        // The stream closes at the end of this block, which puts the text on disk before Open lets
        // OpenAL read it.
        std::ofstream f(conf, std::ios::trunc);
        f << "[general]\ndrivers=wave\n[wave]\nfile=" << wave << "\n";
        ::setenv("ALSOFT_CONF", conf.c_str(), 1);
        // Remembered so that Open can delete the file once the device has been opened.
        g_confFile = conf.string();
        ::setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    g_selected = out;
    return std::string("Audio: using the ") + OutputName(out) + (out == AudioOutput::WaveFile ? " " + wave : "");
}

using SetThreadContextFn = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
using GetThreadContextFn = ALCcontext*(ALC_APIENTRY*)();

ALCcontext* Ctx(void* p) { return static_cast<ALCcontext*>(p); }

}  // namespace

// Only stores the wish; ChooseOutput acts on it at the first open. Once the choice is fixed the
// stored values stay untouched and the caller gets false.
bool Audio::SelectOutput(AudioOutput output, const std::string& waveFile) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    if (g_fixed) return false;
    g_requested = output;
    g_waveFile = waveFile;
    return true;
}

AudioOutput Audio::selectedOutput() {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    return g_selected;
}

Audio::Audio(World& world) : world_(world) {
    Open();
    // State 0 pauses and any other state resumes, except after the quit pause, which must last
    // until the World is gone.
    appListener_ = world_.AddAppStateListener([this](int state) {
        if (state == 0) PauseAll();
        else if (!pausedForQuit_) ResumeAll();
    });
}

// On failure device_ and context_ stay null, which is what makes Current() return false and the
// whole object run silent.
void Audio::Open() {
    std::string note = FixOutput();
    if (!note.empty()) world_.log().Info(note);
    ALCdevice* dev = alcOpenDevice(nullptr);
    {
        // The inner block ends the lock early: the warning below calls selectedOutput(), which
        // takes the same non-recursive mutex and would deadlock.
        std::lock_guard<std::mutex> lock(g_outputMutex);
        if (!g_confFile.empty()) {
            std::error_code ec;
            std::filesystem::remove(g_confFile, ec);
            g_confFile.clear();
        }
    }
    ALCcontext* ctx = dev ? alcCreateContext(dev, nullptr) : nullptr;
    if (!ctx) {
        if (dev) alcCloseDevice(dev);
        world_.log().Warning(std::string("Audio: no sound device could be opened (") + OutputName(selectedOutput()) +
                             "); running silent");
        return;
    }
    device_ = dev;
    context_ = ctx;
    if (const ALCchar* n = alcGetString(dev, ALC_DEVICE_SPECIFIER)) deviceName_ = n;
    // Without this extension both pointers stay null and Current() falls back to the process-wide
    // context.
    if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
        setThreadContext_ = alcGetProcAddress(nullptr, "alcSetThreadContext");
        getThreadContext_ = alcGetProcAddress(nullptr, "alcGetThreadContext");
    }
    // The distance model belongs to the context, so ours has to be current before it is set.
    if (Current()) alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
}

// Tears down in dependency order: voices first, then the buffers they used, then the context, then
// the device. The listener callback goes first because it captures this object.
Audio::~Audio() {
    world_.RemoveAppStateListener(appListener_);
    bool live = Current();
    for (AudioSource* s : sources_) {
        if (live && s->voice_) {
            alSourceStop(s->voice_);
            alDeleteSources(1, &s->voice_);
        }
        s->Detach();
    }
    // Done before the silent return, so listeners lose their pointer to this object with or
    // without a device.
    for (AudioListener* l : listeners_) l->audio_ = nullptr;
    if (!live) return;
    for (OneShot& v : oneShots_) {
        alSourceStop(v.al);
        alDeleteSources(1, &v.al);
    }
    if (!spareSources_.empty()) alDeleteSources(static_cast<ALsizei>(spareSources_.size()), spareSources_.data());
    for (auto& [clip, entry] : buffers_) alDeleteBuffers(1, &entry.al);
    // A context should not be current while it is destroyed, so it is released from this thread,
    // and from the process-wide slot if it is there.
    if (setThreadContext_) reinterpret_cast<SetThreadContextFn>(setThreadContext_)(nullptr);
    if (alcGetCurrentContext() == Ctx(context_)) alcMakeContextCurrent(nullptr);
    alcDestroyContext(Ctx(context_));
    alcCloseDevice(static_cast<ALCdevice*>(device_));
}

// Compares before switching, so repeated calls on one thread cost only a query. A false result
// means there is no context and no OpenAL call may follow.
bool Audio::Current() {
    if (!context_) return false;
    if (setThreadContext_) {
        if (reinterpret_cast<GetThreadContextFn>(getThreadContext_)() != Ctx(context_))
            reinterpret_cast<SetThreadContextFn>(setThreadContext_)(Ctx(context_));
    } else if (alcGetCurrentContext() != Ctx(context_)) {
        alcMakeContextCurrent(Ctx(context_));
    }
    return true;
}

// Reading the error also clears it. OpenAL keeps the first error until it is read, so callers that
// need a verdict on one call drain it with alGetError() beforehand.
bool Audio::CheckError(const char* what) {
    ALenum e = alGetError();
    if (e == AL_NO_ERROR) return true;
    if (!errorLogged_) {  // one line, not one a frame
        errorLogged_ = true;
        world_.log().Error(std::string("Audio: OpenAL error ") + std::to_string(e) + " in " + what);
    }
    return false;
}

// Uploads a clip on first use and shares the buffer among all later plays; returns 0 when OpenAL
// refuses. Expects the context to be current already.
unsigned Audio::BufferFor(const std::shared_ptr<AudioClip>& clip) {
    auto it = buffers_.find(clip.get());
    if (it != buffers_.end()) {
        // The key is a raw address, which a new clip may reuse after an old one is freed. The weak
        // pointer tells them apart: it locks to this very clip only if the entry is really its
        // own.
        if (it->second.clip.lock() == clip) return it->second.al;
        alDeleteBuffers(1, &it->second.al);  // an old clip's memory now holds a new one
        buffers_.erase(it);
    }
    alGetError();
    ALuint b = 0;
    alGenBuffers(1, &b);
    if (!CheckError("alGenBuffers")) return 0;
    const auto& s = clip->samples();
    // The size is in bytes: 1000 samples of 16 bits make 2000.
    alBufferData(b, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, s.data(),
                 static_cast<ALsizei>(s.size() * sizeof(int16_t)), clip->frequency());
    if (!CheckError("alBufferData")) {
        alDeleteBuffers(1, &b);
        return 0;
    }
    // Held weakly, so the cache does not keep a clip alive; EndFrame deletes the buffer after the
    // last owner lets go.
    buffers_[clip.get()] = BufferEntry{clip, b};
    return b;
}

// A pooled voice still has the looping, pitch, gain and position of its last use, so the caller
// must set them all again. Returns 0 when no voice can be made.
unsigned Audio::NewSource() {
    if (!spareSources_.empty()) {
        unsigned al = spareSources_.back();
        spareSources_.pop_back();
        return al;
    }
    alGetError();
    ALuint al = 0;
    alGenSources(1, &al);
    return CheckError("alGenSources") ? al : 0;
}

void Audio::FreeSource(unsigned al) {
    if (!al || !Current()) return;
    alSourceStop(al);
    // Detaches the buffer, because OpenAL refuses to delete one that a source still holds, and a
    // pooled voice may sit idle for long.
    alSourcei(al, AL_BUFFER, 0);
    // The id may soon belong to another sound; left in this list, ResumeAll could start that sound
    // although it was paused for a different reason.
    pausedByAll_.erase(std::remove(pausedByAll_.begin(), pausedByAll_.end(), al), pausedByAll_.end());
    // At most 16 idle voices are kept; beyond that they are deleted.
    if (spareSources_.size() < 16) spareSources_.push_back(al);
    else alDeleteSources(1, &al);
}

void Audio::ApplyVoice(unsigned al, const AudioSource& s, float volumeScale, bool spatial) {
    alSourcef(al, AL_PITCH, std::max(0.0f, s.pitch_));
    // The source volume is held to 0..1 but the scale only to 0 and up: volume 0.5 with scale 3
    // asks for a gain of 1.5.
    alSourcef(al, AL_GAIN, std::clamp(s.volume_, 0.0f, 1.0f) * std::max(0.0f, volumeScale));
    if (spatial && s.spatial_) {
        Vec3 p = s.transform().position();
        alSourcei(al, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(al, AL_POSITION, p.x, p.y, -p.z);  // OpenAL is right-handed: flip Z
    } else {
        // Position zero relative to the listener places the sound at the ear, so moving the
        // listener does not change its loudness.
        alSourcei(al, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(al, AL_POSITION, 0, 0, 0);
    }
}

void Audio::Record(const AudioSource& s, const AudioClip* clip, float volume, bool oneShot, double at) {
    // At 8192 entries the oldest 4096 go in one step, leaving 4097 after the push. This spares
    // shifting the whole vector on every play.
    if (records_.size() >= kMaxRecords) records_.erase(records_.begin(), records_.begin() + kMaxRecords / 2);
    records_.push_back(
        PlayRecord{s.name(), clip ? clip->name() : "", s.pitch_, volume, oneShot, at, world_.time().frameCount()});
}

void Audio::Register(AudioSource* s) {
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

void Audio::Unregister(AudioSource* s) {
    // One-shots point back to their owner, so they must go before the source does.
    StopOneShots(*s);
    FreeSource(s->voice_);
    s->voice_ = 0;
    s->bound_ = nullptr;
    sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
}

// Leaves al at 0 as the mark for removal; the caller must then erase the entry.
void Audio::ReleaseOneShot(OneShot& v) {
    FreeSource(v.al);
    v.al = 0;
    v.clip.reset();
    v.owner = nullptr;
}

void Audio::ReapOneShots() {
    if (!Current()) return;
    for (OneShot& v : oneShots_) {
        // Starting from AL_STOPPED means a query that fails counts as finished. Paused voices are
        // kept, since they may still resume.
        ALint state = AL_STOPPED;
        alGetSourcei(v.al, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING && state != AL_PAUSED) ReleaseOneShot(v);
    }
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(), [](const OneShot& v) { return v.al == 0; }),
                    oneShots_.end());
}

void Audio::PlayOneShot(AudioSource& s, const std::shared_ptr<AudioClip>& clip, float volumeScale) {
    if (!Current()) return;
    // Clears finished voices first, so that only sounds still playing or paused count towards the
    // limit.
    ReapOneShots();
    if (static_cast<int>(oneShots_.size()) >= kMaxOneShots) {
        // New entries go to the back, so the front is the oldest. With 32 in use, the 33rd play
        // frees that voice, and NewSource can take it from the pool.
        ReleaseOneShot(oneShots_.front());
        oneShots_.erase(oneShots_.begin());
    }
    unsigned buffer = BufferFor(clip);
    unsigned al = buffer ? NewSource() : 0;
    if (!al) return;
    alSourcei(al, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(al, AL_LOOPING, AL_FALSE);
    ApplyVoice(al, s, volumeScale, true);
    alSourcePlay(al);
    CheckError("PlayOneShot");
    // Holding the clip here keeps its buffer from expiring in EndFrame while the sound plays.
    oneShots_.push_back(OneShot{al, &s, clip, volumeScale});
}

void Audio::StopOneShots(const AudioSource& s) {
    for (OneShot& v : oneShots_)
        if (v.owner == &s) ReleaseOneShot(v);
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(), [](const OneShot& v) { return v.al == 0; }),
                    oneShots_.end());
}

void Audio::PauseOneShots(const AudioSource& s, bool pause) {
    if (!Current()) return;
    for (OneShot& v : oneShots_) {
        if (v.owner != &s) continue;
        ALint state = AL_STOPPED;
        alGetSourcei(v.al, AL_SOURCE_STATE, &state);
        // The state is checked both ways because alSourcePlay on a voice already playing would
        // restart it from the beginning, and on a stopped one would replay it.
        if (pause && state == AL_PLAYING) alSourcePause(v.al);
        if (!pause && state == AL_PAUSED) alSourcePlay(v.al);
    }
}

// Reapplies the owner's current pitch, volume and position, with the scale each one-shot was
// started with.
void Audio::RefreshOneShots(const AudioSource& s) {
    if (!Current()) return;
    for (OneShot& v : oneShots_)
        if (v.owner == &s) ApplyVoice(v.al, s, v.volumeScale, true);
}

int Audio::SoundingOneShots(const AudioSource& s) {
    if (!Current()) return 0;
    int n = 0;
    for (OneShot& v : oneShots_) {
        if (v.owner != &s) continue;
        ALint state = AL_STOPPED;
        alGetSourcei(v.al, AL_SOURCE_STATE, &state);
        // Adds 1 only for a playing voice; paused ones do not count.
        n += state == AL_PLAYING;
    }
    return n;
}

int Audio::playingVoices() {
    if (!Current()) return 0;
    int n = 0;
    auto playing = [](unsigned al) {
        ALint state = AL_STOPPED;
        if (al) alGetSourcei(al, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    };
    for (AudioSource* s : sources_) n += playing(s->voice_);
    for (OneShot& v : oneShots_) n += playing(v.al);
    return n;
}

// Notes just the voices it stops itself, so a sound the game had paused earlier stays paused after
// ResumeAll. A second call finds nothing playing and adds no duplicates.
void Audio::PauseAll() {
    if (!Current()) return;
    auto pause = [this](unsigned al) {
        ALint state = AL_STOPPED;
        alGetSourcei(al, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) {
            alSourcePause(al);
            pausedByAll_.push_back(al);
        }
    };
    for (AudioSource* s : sources_)
        if (s->voice_) pause(s->voice_);
    for (OneShot& v : oneShots_) pause(v.al);
}

void Audio::ResumeAll() {
    if (!Current()) return;
    for (unsigned al : pausedByAll_) {
        ALint state = AL_STOPPED;
        alGetSourcei(al, AL_SOURCE_STATE, &state);
        // A voice that has stopped or been restarted since the pause is left as it is.
        if (state == AL_PAUSED) alSourcePlay(al);
    }
    pausedByAll_.clear();
}

void Audio::setMasterVolume(float v) {
    // Stored even when silent, so masterVolume() reads back the clamped value: 1.5 becomes 1.
    masterVolume_ = std::clamp(v, 0.0f, 1.0f);
    if (Current()) alListenerf(AL_GAIN, masterVolume_);
}

void Audio::EndFrame() {
    if (!Current()) return;
    if (world_.quitRequested() && !pausedForQuit_) {
        // Set once and not cleared, which also keeps the app state listener from resuming sound
        // during shutdown.
        pausedForQuit_ = true;
        PauseAll();
    }
    // Comes before the buffer sweep: reaping drops the one-shots' hold on their clips, so a buffer
    // can be deleted in the same frame.
    ReapOneShots();
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        if (it->second.clip.expired()) {
            alDeleteBuffers(1, &it->second.al);
            it = buffers_.erase(it);
        } else {
            ++it;
        }
    }
    for (AudioListener* l : listeners_) {
        if (!l->isActiveAndEnabled()) continue;
        Transform& t = l->transform();
        Vec3 p = t.position(), f = t.forward(), u = t.up();
        // OpenAL wants forward then up. With Z flipped, a forward of (0, 0, 1) becomes (0, 0, -1).
        float orientation[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
        alListener3f(AL_POSITION, p.x, p.y, -p.z);
        alListenerfv(AL_ORIENTATION, orientation);
        // Only the first active listener counts; with none active, the last position and direction
        // stay in force.
        break;
    }
    for (AudioSource* s : sources_) {
        // Sounds that are not spatial sit at the listener and need no update each frame.
        if (!s->spatial_) continue;
        if (s->voice_) ApplyVoice(s->voice_, *s, 1, true);
        RefreshOneShots(*s);
    }
}

void Audio::OnObjectDestroyed(Object& o) {
    if (auto* s = dynamic_cast<AudioSource*>(&o)) {
        // Only a source still attached to this Audio is unregistered; clearing audio_ afterwards
        // makes a repeated call harmless.
        if (s->audio_ == this) {
            Unregister(s);
            s->audio_ = nullptr;
        }
    } else if (auto* l = dynamic_cast<AudioListener*>(&o)) {
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
        l->audio_ = nullptr;
    }
}

}  // namespace engine
