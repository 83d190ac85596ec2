// AudioClip: synthesis, WAV round trips and the encodings we read, damaged files refused with a
// log line, the asset loader by name, and the committed effect sounds of the game.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/World.h"
#include "tests/audio/AudioTestWorld.h"

using namespace engine;

namespace {

// Builds audio files byte by byte so that each test controls exactly what the loader sees. Le
// writes little-endian numbers, Fmt and Extensible use it to make the body of a format chunk, and
// Riff wraps the chunks into a whole file. The result goes straight to ParseWav, or through
// ClipFiles::Write to LoadWav, where the captured log shows why a file was refused. The remaining
// tests cover generated clips, loading by name and the game's own sounds.
std::vector<uint8_t> Le(uint32_t v, int bytes) {
    std::vector<uint8_t> out;
    // The lowest byte goes first: Le(0xFFFE, 2) gives FE FF. At most 4 bytes may be asked for,
    // since shifting a 32-bit value by 32 or more is undefined.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

// The id must have exactly four characters, because Riff copies it unpadded; that is why "fmt "
// ends in a space.
struct Chunk {
    std::string id;
    std::vector<uint8_t> body;
    // The default doubles as a marker, so a header size of exactly 0xFFFFFFFF cannot be requested;
    // the huge chunk case uses 0xFFFFFFF0.
    uint32_t declared = 0xFFFFFFFF;  // size written in the header; default: the body's size
};

// The form name is part of the body, so the outer size counts it and the chunks but not the 8
// bytes of "RIFF" and the size itself. The form must supply four characters.
std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks, const char* form = "WAVE") {
    std::vector<uint8_t> body(form, form + 4);
    for (const Chunk& c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        // A declared size changes only the header; the real body still follows, which is how a
        // chunk can claim more bytes than the file has.
        auto size = Le(c.declared == 0xFFFFFFFF ? static_cast<uint32_t>(c.body.size()) : c.declared, 4);
        body.insert(body.end(), size.begin(), size.end());
        body.insert(body.end(), c.body.begin(), c.body.end());
        // Chunks start on even offsets. The pad byte counts towards the outer size but not the
        // chunk's own: a 3-byte body is written as size 3 and takes 4 bytes.
        if (c.body.size() % 2) body.push_back(0);
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    auto size = Le(static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> Fmt(int tag, int channels, uint32_t rate, int bits, int blockAlign = -1) {
    // The integer division does not suit every case: 12-bit mono would give 1 and 4-bit mono 0, so
    // those rows pass the block align themselves. Only negative values select the default, which
    // leaves 0 usable as a bad value.
    if (blockAlign < 0) blockAlign = channels * bits / 8;
    std::vector<uint8_t> f;
    // The fields add up to the 16 bytes of a plain PCM format chunk; the fourth is the byte rate,
    // sample rate times block align.
    for (auto part :
         {Le(tag, 2), Le(channels, 2), Le(rate, 4), Le(rate * blockAlign, 4), Le(blockAlign, 2), Le(bits, 2)})
        f.insert(f.end(), part.begin(), part.end());
    return f;
}

// Makes a 40-byte format chunk whose main tag only says that the real encoding is in the
// sub-format further on, so a reader must look there to find subTag.
std::vector<uint8_t> Extensible(int subTag, int channels, uint32_t rate, int bits) {
    std::vector<uint8_t> f = Fmt(0xFFFE, channels, rate, bits);
    // 22 is the number of bytes that follow it: 2 for valid bits, 4 for the speaker mask and 16
    // for the sub-format GUID, whose first two bytes are subTag.
    for (auto part : {Le(22, 2), Le(bits, 2), Le(channels == 1 ? 4 : 3, 4), Le(subTag, 2)})
        f.insert(f.end(), part.begin(), part.end());
    const uint8_t guidRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    f.insert(f.end(), guidRest, guidRest + 14);
    return f;
}

struct ClipFiles : ::testing::Test {
    TempFolder dir;
    Logger log;
    void SetUp() override {
        log.SetCapture(true);
        log.SetEchoToStderr(false);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir.str() + "/" + name;
        // Binary mode stops newline translation on Windows. An empty vector still creates a file,
        // which the empty-input cases need.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

TEST(AudioClipGenerate, LengthFramesAndClippedSamples) {
    // The ramp starts at -1, passes 1 at t = 0.25 and would reach almost 3 by the end, so its
    // second half must be clipped. Full scale is 32767 on both sides, hence -32767 for the first
    // sample.
    auto clip = AudioClip::Generate("ramp", 0.5, 22050, [](double t) { return static_cast<float>(t * 8 - 1); });
    EXPECT_EQ(clip->name(), "ramp");
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 22050);
    EXPECT_EQ(clip->frames(), 11025u);
    EXPECT_DOUBLE_EQ(clip->length(), 0.5);
    EXPECT_EQ(clip->samples().front(), -32767);
    EXPECT_EQ(clip->samples().back(), 32767) << "values beyond 1 are clipped";
    // Length counts frames, not samples: 44100 samples in two channels are 22050 frames, or 0.5 s
    // at 44100 Hz.
    EXPECT_EQ(AudioClip("stereo", 2, 44100, std::vector<int16_t>(44100)).length(), 0.5);
}

TEST_F(ClipFiles, WavRoundTripKeepsEverySample) {
    for (int channels : {1, 2}) {
        std::vector<int16_t> samples;
        // 7919 is odd, so the values do not repeat within 65536 steps and a shifted or swapped
        // sample would show. The sequence starts at -32768, the lowest 16-bit value.
        for (int i = 0; i < 1000 * channels; ++i) samples.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
        AudioClip clip("noise", channels, 32000, samples);
        std::string path = dir.str() + "/noise" + std::to_string(channels) + ".wav";
        ASSERT_TRUE(clip.SaveWav(path));
        auto back = AudioClip::LoadWav(path, log);
        ASSERT_NE(back, nullptr);
        // The name comes from the file name without its extension, not from the "noise" the clip
        // was saved under.
        EXPECT_EQ(back->name(), "noise" + std::to_string(channels));
        EXPECT_EQ(back->channels(), channels);
        EXPECT_EQ(back->frequency(), 32000);
        EXPECT_EQ(back->samples(), samples);
    }
}

TEST_F(ClipFiles, ReadsOtherEncodingsAsSixteenBit) {
    struct Case {
        const char* what;
        std::vector<uint8_t> fmt;
        std::vector<uint8_t> data;
        std::vector<int16_t> expect;
    };
    float fl[2] = {0.5f, -1.0f};
    std::vector<uint8_t> floats(8);
    std::memcpy(floats.data(), fl, 8);
    // 8-bit samples centre on 0x80, so 0xFF becomes 127 * 256 = 0x7F00. 24-bit samples drop their
    // low byte: 0x123411 becomes 0x1234. Floats scale by 32767, so 0.5 gives 16383.5, rounded to
    // 16384.
    const Case cases[] = {
        {"8-bit unsigned", Fmt(1, 1, 8000, 8), {0x80, 0xFF, 0x00}, {0, 0x7F00, -32768}},
        {"24-bit", Fmt(1, 1, 8000, 24), {0x11, 0x34, 0x12, 0xFF, 0xFF, 0xFF}, {0x1234, -1}},
        {"32-bit float", Fmt(3, 1, 8000, 32), floats, {16384, -32767}},
        {"extensible PCM stereo", Extensible(1, 2, 8000, 16), {0x01, 0x00, 0xFF, 0xFF}, {1, -1}},
    };
    for (const Case& c : cases) {
        // An odd-sized chunk before the data checks the pad byte is skipped.
        auto bytes = Riff({{"fmt ", c.fmt}, {"LIST", {1, 2, 3}}, {"data", c.data}});
        std::string error;
        auto clip = AudioClip::ParseWav(bytes, "x", &error);
        ASSERT_NE(clip, nullptr) << c.what << ": " << error;
        EXPECT_EQ(clip->samples(), c.expect) << c.what;
        EXPECT_EQ(clip->frequency(), 8000) << c.what;
    }
}

TEST_F(ClipFiles, DamagedWavFilesAreRefusedWithTheirReason) {
    std::vector<uint8_t> pcm = {1, 0, 2, 0};
    auto good = Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", pcm}});
    auto truncated = good;
    // The data header still promises 4 bytes, but only 2 are left.
    truncated.resize(truncated.size() - 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Several rows break more than one rule: six channels need 12-byte frames, which 4 bytes of
    // data cannot fill. The expected reasons therefore also fix that the format is checked before
    // the data size. In the huge chunk row the data begins at byte 44, and 44 + 0xFFFFFFF0 wraps
    // to 28 in 32 bits, so a bounds check must not add that way.
    const Case cases[] = {
        {"empty", {}, "too short for a RIFF header"},
        {"not RIFF", std::vector<uint8_t>(64, 'x'), "not a RIFF/WAVE file"},
        {"AVI form", Riff({}, "AVI "), "not a RIFF/WAVE file"},
        {"no fmt", Riff({{"data", pcm}}), "no 'fmt ' chunk"},
        {"no data", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}}), "no 'data' chunk"},
        {"short fmt", Riff({{"fmt ", {1, 0, 1, 0}}, {"data", pcm}}), "'fmt ' chunk is 4 bytes"},
        {"ADPCM", Riff({{"fmt ", Fmt(2, 1, 8000, 4, 1)}, {"data", pcm}}), "unsupported encoding 2"},
        {"no channels", Riff({{"fmt ", Fmt(1, 0, 8000, 16, 0)}, {"data", pcm}}), "0 channels"},
        {"six channels", Riff({{"fmt ", Fmt(1, 6, 8000, 16)}, {"data", pcm}}), "6 channels"},
        {"12 bits", Riff({{"fmt ", Fmt(1, 1, 8000, 12, 2)}, {"data", pcm}}), "12 bits per sample"},
        {"zero rate", Riff({{"fmt ", Fmt(1, 1, 0, 16)}, {"data", pcm}}), "sample rate 0 Hz"},
        {"bad block align", Riff({{"fmt ", Fmt(1, 1, 8000, 16, 3)}, {"data", pcm}}), "block align 3"},
        {"half frame", Riff({{"fmt ", Fmt(1, 2, 8000, 16)}, {"data", {1, 0, 2, 0, 3, 0}}}),
         "data size 6 is not a whole number"},
        {"empty data", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", {}}}), "no samples"},
        {"truncated data", truncated, "chunk 'data' is truncated"},
        {"huge chunk", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", pcm, 0xFFFFFFF0u}}), "chunk 'data' is truncated"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = Write("bad" + std::to_string(n++) + ".wav", c.bytes);
        // Cleared per row so that the last line printed on a failure belongs to this file.
        log.ClearLines();
        EXPECT_EQ(AudioClip::LoadWav(path, log), nullptr) << c.what;
        EXPECT_TRUE(log.Contains("AudioClip: cannot load " + path + ": " + c.reason))
            << c.what << ": " << (log.Lines().empty() ? "no log line" : log.Lines().back().text);
    }
    // A file that does not exist has its own reason, distinct from the one for an empty file.
    EXPECT_EQ(AudioClip::LoadWav(dir.str() + "/absent.wav", log), nullptr);
    EXPECT_TRUE(log.Contains("absent.wav: no such file"));
}

TEST_F(ClipFiles, DamagedOggIsRefused) {
    // The right signature alone is not enough: what follows is no valid stream. The second input
    // is empty, and both must give the same message.
    std::vector<uint8_t> bytes = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const auto& b : {bytes, std::vector<uint8_t>{}}) {
        log.ClearLines();
        std::string path = Write("bad.ogg", b);
        EXPECT_EQ(AudioClip::LoadOgg(path, log), nullptr);
        EXPECT_TRUE(log.Contains("AudioClip: cannot load " + path + ": not a readable Ogg Vorbis stream"));
    }
}

TEST_F(ClipFiles, AssetLoaderFindsClipsByNameUnderTheGameFolder) {
    std::filesystem::create_directories(dir.path / "game" / "audio");
    ASSERT_TRUE(audiotest::Tone("beep", 0.25)->SaveWav((dir.path / "game" / "audio" / "beep.wav").string()));
    // Declared before the world so that the folder is removed only after the world using it is
    // gone.
    TempFolder data;
    auto world = audiotest::MakeWorld(data.str(), (dir.path / "game").string());
    const auto* loader = world->types().Loader(AudioClip::kAssetType);
    ASSERT_NE(loader, nullptr);
    // The loader returns a general asset pointer; the cast gives null if it produced some other
    // type.
    auto asset = std::dynamic_pointer_cast<AudioClip>((*loader)(*world, "beep"));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->name(), "beep");
    EXPECT_NEAR(asset->length(), 0.25, 1e-4);
    // An unknown name yields null and a log line, so callers must check the result.
    EXPECT_EQ((*loader)(*world, "nothing"), nullptr);
    EXPECT_TRUE(world->log().Contains("AudioClip: no clip named \"nothing\""));
}

TEST(GameSounds, EveryEffectLoadsAsShortCleanMono) {
    Logger log;
    log.SetCapture(true);
    // The list is kept by hand, so a new effect sound is not checked until its name is added here.
    const char* names[] = {"swallow", "grow",    "tick",      "win",    "fail",   "magnet",
                           "freeze",  "compass", "countdown", "squish", "release"};
    for (const char* name : names) {
        auto clip = AudioClip::LoadWav(std::string(SINKHOLE_SOURCE_DIR "/game/audio/") + name + ".wav", log);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_EQ(clip->channels(), 1) << name;
        EXPECT_EQ(clip->frequency(), 22050) << name;
        EXPECT_GT(clip->length(), 0.02) << name;
        EXPECT_LT(clip->length(), 1.0) << name;
        int peak = 0;
        // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
        for (int16_t s : clip->samples()) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 3000) << name << " is nearly silent";
        EXPECT_LT(peak, 32767) << name << " clips";
        // A jump from silence to a high first sample is heard as a click, as is a high last one;
        // 500 is about 1.5 % of full scale.
        EXPECT_LT(std::abs(clip->samples().front()), 500) << name << " starts with a click";
        EXPECT_LT(std::abs(clip->samples().back()), 500) << name << " ends with a click";
    }
    // Used without a null check because the loop above has already loaded this file, and a failed
    // ASSERT there ends the test.
    EXPECT_NEAR(AudioClip::LoadWav(SINKHOLE_SOURCE_DIR "/game/audio/swallow.wav", log)->length(), 0.15, 0.01);
}

}  // namespace
