// Audio clips: 16-bit PCM samples (mono or stereo, interleaved) at one sample rate, immutable once
// made. They come from WAV files (our own RIFF reader: PCM 8/16/24/32-bit and 32-bit float), from
// Ogg Vorbis files (stb_vorbis), or are synthesised; more than two channels are refused.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Fields.h"

namespace engine {

class Logger;
class World;

class AudioClip final : public Asset {
public:
    static constexpr const char* kAssetType = "AudioClip";
    const char* AssetType() const override { return kAssetType; }

    // samples are interleaved frames: samples.size() must be a multiple of channels.
    AudioClip(std::string name, int channels, int frequency, std::vector<int16_t> samples);

    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    size_t frames() const { return samples_.size() / static_cast<size_t>(channels_); }
    double length() const { return static_cast<double>(frames()) / frequency_; }
    const std::vector<int16_t>& samples() const { return samples_; }

    // A mono clip of `seconds`, sample i being wave(i / frequency) clipped to [-1, 1].
    static std::shared_ptr<AudioClip> Generate(const std::string& name, double seconds, int frequency,
                                               const std::function<float(double t)>& wave);

    // A RIFF/WAVE file's bytes; nullptr with a reason in *error when it is not one we can play.
    static std::shared_ptr<AudioClip> ParseWav(const std::vector<uint8_t>& bytes, const std::string& name,
                                               std::string* error);
    // 16-bit PCM WAV bytes of this clip.
    std::vector<uint8_t> EncodeWav() const;
    bool SaveWav(const std::string& path, std::string* error = nullptr) const;

    // Files on disk; a failure is one log line naming the file and the reason, and nullptr.
    static std::shared_ptr<AudioClip> LoadWav(const std::string& path, Logger& log);
    static std::shared_ptr<AudioClip> LoadOgg(const std::string& path, Logger& log);
    // A clip by asset name: <gameDir>/audio/<name>.wav, else <name>.ogg.
    static std::shared_ptr<AudioClip> Load(World& world, const std::string& name);

private:
    int channels_;
    int frequency_;
    std::vector<int16_t> samples_;
};

}  // namespace engine
