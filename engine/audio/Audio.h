// The audio system of one World: its OpenAL device and context, the clips' buffers, the extra
// voices that one-shots play on, and a record of every play request (tests read it back).
// Without a sound card it runs on OpenAL's null output (or the wave-file writer); when even that
// cannot open it runs silent after one log line. Game time scale does not touch audio.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/World.h"

namespace engine {

class AudioClip;
class AudioSource;
class AudioListener;

// Which OpenAL back end the process uses. Auto: the default device when a sound output is
// present (an ALSA card or a PulseAudio/PipeWire socket), else the null output; the environment
// variable SINKHOLE_AUDIO ("default", "null" or "wave:<file>") overrides Auto, and a driver list
// already set for OpenAL itself (ALSOFT_DRIVERS / ALSOFT_CONF) is left alone.
enum class AudioOutput { Auto, Default, Null, WaveFile };

// One play request as a source made it.
struct PlayRecord {
    std::string source;  // the scene object's name
    std::string clip;    // the clip's name ("" when the source had none)
    float pitch = 1;
    float volume = 1;  // source volume, times the one-shot's volume scale
    bool oneShot = false;
    double time = 0;    // play position it started at, seconds into the clip
    int64_t frame = 0;  // the World's frame count at the request
};

class Audio final : public System {
public:
    explicit Audio(World& world);
    ~Audio() override;

    // OpenAL reads its driver list once per process, so this must come before the first World
    // opens audio; later it changes nothing and returns false.
    static bool SelectOutput(AudioOutput output, const std::string& waveFile = "");
    // The output the process settled on (Auto until the first device opened).
    static AudioOutput selectedOutput();

    SystemOrder order() const override { return SystemOrder::Audio; }
    void EndFrame() override;
    void OnObjectDestroyed(Object& o) override;

    // False when running silent (no device could be opened).
    bool hasDevice() const { return context_ != nullptr; }
    const std::string& deviceName() const { return deviceName_; }

    // The latest play requests, oldest first (bounded: the oldest half goes past kMaxRecords).
    static constexpr size_t kMaxRecords = 8192;
    const std::vector<PlayRecord>& records() const { return records_; }
    void ClearRecords() { records_.clear(); }

    // Voices sounding right now (sources' own plays and one-shots), over all sources.
    int playingVoices();

    // Pauses every voice (done once when the World is asked to quit) and resumes them.
    void PauseAll();
    void ResumeAll();
    // Overall gain on the listener, 0..1.
    void setMasterVolume(float v);
    float masterVolume() const { return masterVolume_; }

    // At most this many one-shots sound at once; a further one takes the oldest one's voice.
    static constexpr int kMaxOneShots = 32;

private:
    friend class AudioSource;
    friend class AudioListener;
    struct OneShot {
        unsigned al = 0;
        AudioSource* owner = nullptr;  // dropped when the owner stops, disables or goes
        std::shared_ptr<AudioClip> clip;
        float volumeScale = 1;
    };
    struct BufferEntry {
        std::weak_ptr<AudioClip> clip;
        unsigned al = 0;
    };

    void Open();
    // Makes this World's context current on this thread; false when silent.
    bool Current();
    unsigned BufferFor(const std::shared_ptr<AudioClip>& clip);
    unsigned NewSource();
    void FreeSource(unsigned al);
    void Record(const AudioSource& s, const AudioClip* clip, float volume, bool oneShot, double at);
    void ReapOneShots();
    void ReleaseOneShot(OneShot& v);
    void ApplyVoice(unsigned al, const AudioSource& s, float volumeScale, bool spatial);

    // Called by sources.
    void Register(AudioSource* s);
    void Unregister(AudioSource* s);
    void PlayOneShot(AudioSource& s, const std::shared_ptr<AudioClip>& clip, float volumeScale);
    void StopOneShots(const AudioSource& s);
    void PauseOneShots(const AudioSource& s, bool pause);
    void RefreshOneShots(const AudioSource& s);
    int SoundingOneShots(const AudioSource& s);
    bool CheckError(const char* what);

    World& world_;
    void* device_ = nullptr;   // ALCdevice*
    void* context_ = nullptr;  // ALCcontext*
    std::string deviceName_;
    std::vector<AudioSource*> sources_;
    std::vector<AudioListener*> listeners_;
    std::vector<OneShot> oneShots_;
    std::vector<unsigned> spareSources_;
    std::unordered_map<const AudioClip*, BufferEntry> buffers_;
    std::vector<PlayRecord> records_;
    std::vector<unsigned> pausedByAll_;
    void* setThreadContext_ = nullptr;  // alcSetThreadContext when the library has it
    void* getThreadContext_ = nullptr;
    int appListener_ = 0;
    float masterVolume_ = 1;
    bool pausedForQuit_ = false;
    bool errorLogged_ = false;
};

}  // namespace engine
