// Clip storage, synthesis, the WAV reader/writer and the Ogg Vorbis loader, plus the asset loader
// registered under "AudioClip". The WAV reader checks every size against the bytes present, so a
// damaged file is refused with its reason instead of being read past its end.
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "engine/core/World.h"
#include "engine/platform/Logger.h"

namespace engine {

namespace {

// Reads WAV bytes into 16-bit interleaved samples, decodes Ogg Vorbis through stb_vorbis, samples
// a wave function into a clip and writes clips back out as PCM WAV. Load picks a file by asset
// name, LoadWav and LoadOgg read it whole, and ParseWav or stb_vorbis turns the bytes into samples
// for the AudioClip constructor. The parsing helpers hand a reason back through an error string,
// which the file loaders log once together with the path. A clip is made only after the format and
// data checks have passed, so a refused file yields nullptr and no partial clip.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift, since shifting a byte of 128 or more left by
// 24 as an int would run into the sign bit. Bytes 68, 172, 0, 0 give 68 + 172 * 256 = 44100.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
// Writes little-endian fields into a buffer sized up front.
struct Writer {
    // Next byte to write. It only moves forward and is not checked against an end, so the caller
    // must size the buffer for all the fields it writes.
    uint8_t* p;
    void U16(uint16_t v) {
        *p++ = static_cast<uint8_t>(v);
        *p++ = static_cast<uint8_t>(v >> 8);
    }
    void U32(uint32_t v) {
        // The low half goes first, which together with U16 gives little-endian order on a host of
        // either byte order.
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    // Copies exactly four characters without the terminator, so t must hold at least four.
    void Tag(const char* t) {
        std::memcpy(p, t, 4);
        p += 4;
    }
};

// Scales by 32767 on both sides, so -1 becomes -32767 and -32768 is not produced. 0.5 gives
// 16383.5, which lround takes away from zero to 16384, and 1.5 is clamped to 1 and gives 32767.
int16_t FromUnit(double v) {
    v = std::clamp(v, -1.0, 1.0);
    return static_cast<int16_t>(std::lround(v * 32767.0));
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Returns false so that a check can store its reason and leave in one statement. A null error
// means the caller does not want the reason.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}
std::shared_ptr<AudioClip> Refuse(std::string* error, std::string why) {
    Fail(error, std::move(why));
    return nullptr;
}

// Once ReadFormat succeeds, tag is PCM or float, never the extensible code, and blockAlign is at
// least 1 (mono, 8 bits), which lets ParseWav divide by it.
struct WavFormat {
    uint16_t tag = 0;
    int channels = 0;
    uint32_t rate = 0;
    int bits = 0;
    uint16_t blockAlign = 0;
};

// The caller must have made sure that size bytes are present at p. On failure f may already hold
// some of the refused values, so it must not be used.
bool ReadFormat(const uint8_t* p, uint32_t size, WavFormat& f, std::string* error) {
    if (size < 16) return Fail(error, "'fmt ' chunk is " + std::to_string(size) + " bytes, needs 16");
    f.tag = U16(p);
    f.channels = U16(p + 2);
    f.rate = U32(p + 4);
    f.blockAlign = U16(p + 12);
    f.bits = U16(p + 14);
    if (f.tag == kFormatExtensible) {
        // An extensible chunk keeps its real encoding at offset 24, beyond the 16 bytes checked
        // above, so the length is tested again before reading there.
        if (size < 40) return Fail(error, "extensible 'fmt ' chunk is " + std::to_string(size) + " bytes, needs 40");
        f.tag = U16(p + 24);  // the sub-format GUID starts with the plain format code
    }
    if (f.tag != kFormatPcm && f.tag != kFormatFloat)
        return Fail(error, "unsupported encoding " + std::to_string(f.tag) + " (only PCM and float)");
    if (f.channels < 1 || f.channels > 2)
        return Fail(error, std::to_string(f.channels) + " channels (only mono and stereo)");
    if (f.rate < 1000 || f.rate > 384000)
        return Fail(error, "sample rate " + std::to_string(f.rate) + " Hz is out of range");
    // Float is accepted at 32 bits only. DecodeSample relies on this, as it looks at the tag only
    // in its 32-bit case.
    bool bitsOk = f.tag == kFormatFloat ? f.bits == 32 : (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    if (!bitsOk) return Fail(error, std::to_string(f.bits) + " bits per sample is not supported");
    // Stereo at 16 bits must give 2 * 16 / 8 = 4. ParseWav depends on the match: whole frames by
    // blockAlign are then also whole samples by bits.
    if (f.blockAlign != f.channels * f.bits / 8)
        return Fail(error, "block align " + std::to_string(f.blockAlign) + " does not match " +
                               std::to_string(f.channels) + " channels of " + std::to_string(f.bits) + " bits");
    return true;
}

int16_t DecodeSample(const uint8_t* p, const WavFormat& f) {
    switch (f.bits) {
        // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -32768, 128 becomes 0
        // and 255 becomes 32512.
        case 8: return static_cast<int16_t>((static_cast<int>(p[0]) - 128) << 8);
        case 16: return static_cast<int16_t>(U16(p));
        case 24: return static_cast<int16_t>(U16(p + 1));  // keep the top two bytes
        default:
            if (f.tag == kFormatFloat) {
                float v;
                // Copied rather than read through a cast pointer, because p need not be aligned
                // for a float.
                std::memcpy(&v, p, 4);
                // NaN would pass through the clamp in FromUnit unchanged and has no integer value
                // to round to, so non-finite samples become silence.
                return FromUnit(std::isfinite(v) ? v : 0.0f);
            }
            return static_cast<int16_t>(U32(p) >> 16);
    }
}

// Returns an empty string on success and the reason otherwise; the loaders test why.empty() to
// tell the two apart.
std::string ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return "no such file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be opened";
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return "read error";
    return "";
}

std::string StemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

// Throws on a bad channel count or frequency. The channel check comes first because the trimming
// below divides by channels_.
AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<int16_t> samples)
    : channels_(channels), frequency_(frequency), samples_(std::move(samples)) {
    if (channels_ < 1 || channels_ > 2) throw std::invalid_argument("AudioClip: channels must be 1 or 2");
    if (frequency_ <= 0) throw std::invalid_argument("AudioClip: frequency must be positive");
    // Drops a trailing partial frame: 5 stereo samples become 4, so that frames() covers the whole
    // vector.
    samples_.resize(samples_.size() - samples_.size() % static_cast<size_t>(channels_));
    setName(std::move(name));
}

std::shared_ptr<AudioClip> AudioClip::Generate(const std::string& name, double seconds, int frequency,
                                               const std::function<float(double)>& wave) {
    // Half a second at 44100 Hz gives 22050 samples. Zero or negative seconds give an empty clip
    // rather than a failure.
    size_t n = seconds > 0 ? static_cast<size_t>(std::llround(seconds * frequency)) : 0;
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = FromUnit(wave(static_cast<double>(i) / frequency));
    return std::make_shared<AudioClip>(name, 1, frequency, std::move(s));
}

// Walks the chunk list once, remembering the format and where the first data chunk lies, and
// decodes only afterwards, so the two chunks may come in either order. Unknown chunks are skipped.
// The data pointer refers into bytes, which stays untouched until the samples are decoded.
std::shared_ptr<AudioClip> AudioClip::ParseWav(const std::vector<uint8_t>& bytes, const std::string& name,
                                               std::string* error) {
    if (bytes.size() < 12)
        return Refuse(error, "too short for a RIFF header (" + std::to_string(bytes.size()) + " bytes)");
    if (std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return Refuse(error, "not a RIFF/WAVE file");

    WavFormat fmt;
    bool haveFmt = false;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    size_t pos = 12;
    // A chunk header takes 8 bytes, so a shorter tail is ignored. The condition also keeps the
    // subtraction for present below from wrapping.
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        std::string id(reinterpret_cast<const char*>(chunk), 4);
        uint32_t size = U32(chunk + 4);
        size_t present = bytes.size() - pos - 8;
        if (size > present)
            return Refuse(error, "chunk '" + id + "' is truncated (declares " + std::to_string(size) + " bytes, " +
                                     std::to_string(present) + " present)");
        if (id == "fmt ") {
            if (!ReadFormat(chunk + 8, size, fmt, error)) return nullptr;
            haveFmt = true;
        } else if (id == "data" && !data) {
            data = chunk + 8;
            dataSize = size;
        }
        // A 5-byte chunk advances pos by 8 + 5 + 1 = 14. If the last chunk lacks its padding byte,
        // pos lands one past the end and the loop simply stops.
        pos += 8 + static_cast<size_t>(size) + (size & 1);  // chunks are padded to even sizes
    }
    if (!haveFmt) return Refuse(error, "no 'fmt ' chunk");
    if (!data) return Refuse(error, "no 'data' chunk");
    if (dataSize % fmt.blockAlign != 0)
        return Refuse(error, "data size " + std::to_string(dataSize) + " is not a whole number of " +
                                 std::to_string(fmt.blockAlign) + "-byte frames");
    if (dataSize == 0) return Refuse(error, "no samples");

    // Counts samples over all channels, not frames: 400 bytes of 16-bit stereo are 200 samples, or
    // 100 frames.
    size_t count = dataSize / (fmt.bits / 8);
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = DecodeSample(data + i * (fmt.bits / 8), fmt);
    return std::make_shared<AudioClip>(name, fmt.channels, static_cast<int>(fmt.rate), std::move(samples));
}

std::vector<uint8_t> AudioClip::EncodeWav() const {
    uint32_t dataBytes = static_cast<uint32_t>(samples_.size() * 2);
    // The header is 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the data
    // chunk's header. The writes below must add up to this size.
    std::vector<uint8_t> out(44 + static_cast<size_t>(dataBytes));
    Writer w{out.data()};
    w.Tag("RIFF");
    // The RIFF size leaves out its own 8-byte header, hence 44 - 8 = 36. With 100 samples the file
    // has 244 bytes and this field reads 236.
    w.U32(36 + dataBytes);
    w.Tag("WAVE");
    w.Tag("fmt ");
    w.U32(16);
    w.U16(kFormatPcm);
    w.U16(static_cast<uint16_t>(channels_));
    w.U32(static_cast<uint32_t>(frequency_));
    // Bytes per second: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
    w.U32(static_cast<uint32_t>(frequency_ * channels_ * 2));
    w.U16(static_cast<uint16_t>(channels_ * 2));
    w.U16(16);
    w.Tag("data");
    w.U32(dataBytes);
    for (int16_t s : samples_) w.U16(static_cast<uint16_t>(s));
    return out;
}

bool AudioClip::SaveWav(const std::string& path, std::string* error) const {
    std::vector<uint8_t> bytes = EncodeWav();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return Fail(error, "cannot write " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return Fail(error, "write error on " + path);
    return true;
}

std::shared_ptr<AudioClip> AudioClip::LoadWav(const std::string& path, Logger& log) {
    std::vector<uint8_t> bytes;
    std::string why = ReadWholeFile(path, bytes);
    std::shared_ptr<AudioClip> clip;
    // ParseWav runs only if the read succeeded, and both steps put their reason in why, so the one
    // log line below serves either failure.
    if (why.empty()) clip = ParseWav(bytes, StemOf(path), &why);
    if (!clip) log.Error("AudioClip: cannot load " + path + ": " + why);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::LoadOgg(const std::string& path, Logger& log) {
    std::vector<uint8_t> bytes;
    std::string why = ReadWholeFile(path, bytes);
    if (why.empty()) {
        int channels = 0, rate = 0;
        short* out = nullptr;
        // An empty file skips the decoder and takes the same failure path as a stream that cannot
        // be decoded.
        int frames = bytes.empty() ? -1
                                   : stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &channels,
                                                              &rate, &out);
        if (frames <= 0) {
            why = "not a readable Ogg Vorbis stream";
        } else if (channels < 1 || channels > 2) {
            why = std::to_string(channels) + " channels (only mono and stereo)";
        } else {
            // The decoder returns samples per channel, so the total is frames * channels. They are
            // copied because out was allocated by stb_vorbis with malloc and must go back through
            // free.
            std::vector<int16_t> samples(out, out + static_cast<size_t>(frames) * channels);
            std::free(out);
            return std::make_shared<AudioClip>(StemOf(path), channels, rate, std::move(samples));
        }
        // Reached by both refusals. When the decoder failed before allocating, out is still null,
        // which free accepts.
        std::free(out);
    }
    log.Error("AudioClip: cannot load " + path + ": " + why);
    return nullptr;
}

std::shared_ptr<AudioClip> AudioClip::Load(World& world, const std::string& name) {
    std::filesystem::path base = std::filesystem::path(world.options().gameDir) / "audio";
    std::error_code ec;
    std::filesystem::path wav = base / (name + ".wav"), ogg = base / (name + ".ogg");
    // A WAV wins over an Ogg file of the same name. If that WAV turns out to be damaged the result
    // is nullptr; the Ogg file is not tried.
    if (std::filesystem::exists(wav, ec)) return LoadWav(wav.string(), world.log());
    if (std::filesystem::exists(ogg, ec)) return LoadOgg(ogg.string(), world.log());
    world.log().Error("AudioClip: no clip named \"" + name + "\" (looked for " + wav.string() + " and .ogg)");
    return nullptr;
}

}  // namespace engine
