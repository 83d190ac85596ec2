// Wire format: Base64 through OpenSSL's encoder with our own strict decoder, the cycling-key
// cipher, the sender's cipher-and-Base64 in one pass of our own, and MD5 through EVP. Decoding
// never trusts its input; encoding never fails.
#include "wire/Wire.h"

#include <openssl/evp.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace wire {

std::string Base64Encode(std::string_view bytes) {
    if (bytes.empty()) return {};
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    // EVP_EncodeBlock takes an int length; feed it in chunks that are multiples of 3 bytes.
    constexpr size_t kChunk = 3 * 1024 * 1024;
    size_t written = 0;
    for (size_t pos = 0; pos < bytes.size(); pos += kChunk) {
        size_t n = std::min(kChunk, bytes.size() - pos);
        written += static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                       reinterpret_cast<const unsigned char*>(bytes.data() + pos),
                                                       static_cast<int>(n)));
    }
    out.resize(written);
    return out;
}

namespace {
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                // Padding only in the last two places of the last quantum, and nothing after it.
                if (!last || k < 2) return std::nullopt;
                ++padding;
                v[k] = 0;
                continue;
            }
            if (padding > 0) return std::nullopt;
            v[k] = Base64Value(c);
            if (v[k] < 0) return std::nullopt;
        }
        uint32_t triple = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        // Non-zero bits under the padding mean the text was not made by an encoder.
        if (padding == 2 && (triple & 0xFFFF) != 0) return std::nullopt;
        if (padding == 1 && (triple & 0xFF) != 0) return std::nullopt;
        out.push_back(static_cast<char>((triple >> 16) & 0xFF));
        if (padding < 2) out.push_back(static_cast<char>((triple >> 8) & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(triple & 0xFF));
    }
    return out;
}

namespace {
// Byte-wise add or subtract of the key stream, eight lanes per 64-bit word with no carry
// crossing lanes; `key` is already lined up with `in` and at least n bytes long.
template <int Sign> void ShiftBlock(const unsigned char* in, const unsigned char* key, unsigned char* out, size_t n) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b, r;
        std::memcpy(&a, in + i, 8);
        std::memcpy(&b, key + i, 8);
        if constexpr (Sign > 0) r = ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh);
        else r = ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
        std::memcpy(out + i, &r, 8);
    }
    for (; i < n; ++i) out[i] = static_cast<unsigned char>(Sign > 0 ? in[i] + key[i] : in[i] - key[i]);
}

// The key repeated far enough that any window of `span` bytes starting inside the first key
// length is contiguous; kept on the stack for the usual short keys.
class KeyStream {
public:
    KeyStream(std::string_view key, size_t span) : length_(key.size()) {
        if (key.empty()) throw std::invalid_argument("cipher key is empty");
        size_t total = span + key.size();
        unsigned char* p = total <= sizeof(local_) ? local_ : (heap_.resize(total), heap_.data());
        std::memcpy(p, key.data(), key.size());
        for (size_t filled = key.size(); filled < total;) {  // doubling copies
            size_t n = std::min(filled, total - filled);
            std::memcpy(p + filled, p, n);
            filled += n;
        }
        data_ = p;
    }
    // Key bytes for the input starting at byte `pos`.
    const unsigned char* At(size_t pos) const { return data_ + pos % length_; }

private:
    size_t length_;
    unsigned char local_[1024];
    std::vector<unsigned char> heap_;
    const unsigned char* data_ = nullptr;
};

constexpr size_t kCipherSpan = 768;  // bytes per key-stream window; a multiple of 3 for Base64

template <int Sign> std::string Shift(std::string_view bytes, std::string_view key) {
    KeyStream stream(key, std::min(bytes.size(), kCipherSpan));
    std::string out(bytes.size(), '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    for (size_t pos = 0; pos < bytes.size(); pos += kCipherSpan) {
        size_t n = std::min(kCipherSpan, bytes.size() - pos);
        ShiftBlock<Sign>(in + pos, stream.At(pos), o + pos, n);
    }
    return out;
}
}  // namespace

std::string Encipher(std::string_view bytes, std::string_view key) { return Shift<+1>(bytes, key); }
std::string Decipher(std::string_view bytes, std::string_view key) { return Shift<-1>(bytes, key); }

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two Base64 characters of every 12-bit value: two look-ups per three bytes instead of four.
struct CharPairs {
    char pair[4096][2];
    CharPairs() {
        for (int v = 0; v < 4096; ++v) {
            pair[v][0] = kAlphabet[v >> 6];
            pair[v][1] = kAlphabet[v & 63];
        }
    }
};
const CharPairs& Pairs() {
    static const CharPairs table;
    return table;
}

uint16_t PairOf(const CharPairs& t, uint32_t v) {
    uint16_t p;
    std::memcpy(&p, t.pair[v], 2);
    return p;
}

#if defined(__x86_64__)
// Twelve bytes a turn with SSSE3: add the key, spread the 24-bit groups into 6-bit lanes by
// shuffles and multiplies, and map the lanes to the alphabet by a 16-entry shuffle table.
__attribute__((target("ssse3"))) size_t EncryptSsse3(const unsigned char* in, const unsigned char* key, size_t n,
                                                     char*& out) {
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m128i shiftLut = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    size_t i = 0;
    for (; i + 16 <= n; i += 12, out += 16) {  // reads 16 bytes, uses 12
        __m128i v = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + i)));
        v = _mm_shuffle_epi8(v, spread);
        const __m128i hi = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
        const __m128i lo = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
        const __m128i idx = _mm_or_si128(hi, lo);
        __m128i r = _mm_subs_epu8(idx, _mm_set1_epi8(51));
        r = _mm_or_si128(r, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), idx), _mm_set1_epi8(13)));
        r = _mm_add_epi8(_mm_shuffle_epi8(shiftLut, r), idx);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r);
    }
    return i;
}
const bool kHasSsse3 = __builtin_cpu_supports("ssse3");
#endif

// Enciphers and encodes n bytes (a multiple of 3) in one pass; returns the end of the output.
// Six bytes a turn: one eight-lane add for the cipher, four pair look-ups, one 8-byte store
// (twelve a turn where the processor has SSSE3).
char* EncryptGroups(const unsigned char* in, const unsigned char* key, size_t n, char* out, const CharPairs& t) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    size_t i = 0;
#if defined(__x86_64__)
    if (kHasSsse3) i = EncryptSsse3(in, key, n, out);
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 6, out += 8) {
            uint64_t a, b;
            std::memcpy(&a, in + i, 8);
            std::memcpy(&b, key + i, 8);
            const uint64_t c = __builtin_bswap64(((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh));
            const auto t1 = static_cast<uint32_t>(c >> 40), t2 = static_cast<uint32_t>(c >> 16) & 0xFFFFFF;
            const uint64_t w = uint64_t(PairOf(t, t1 >> 12)) | uint64_t(PairOf(t, t1 & 0xFFF)) << 16 |
                               uint64_t(PairOf(t, t2 >> 12)) << 32 | uint64_t(PairOf(t, t2 & 0xFFF)) << 48;
            std::memcpy(out, &w, 8);
        }
    }
    for (; i < n; i += 3, out += 4) {
        const uint32_t triple = (uint32_t(uint8_t(in[i] + key[i])) << 16) |
                                (uint32_t(uint8_t(in[i + 1] + key[i + 1])) << 8) | uint8_t(in[i + 2] + key[i + 2]);
        std::memcpy(out, t.pair[triple >> 12], 2);
        std::memcpy(out + 2, t.pair[triple & 0xFFF], 2);
    }
    return out;
}

}  // namespace

std::string Encrypt(std::string_view text, std::string_view key) {
    // The key stream is contiguous over windows of kCipherSpan bytes (a multiple of 3), so each
    // window is one tight loop: cipher, then two table look-ups per three bytes, straight into out.
    KeyStream stream(key, std::min(text.size(), kCipherSpan));
    const CharPairs& t = Pairs();
    std::string out(4 * ((text.size() + 2) / 3), '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    char* o = out.data();
    const size_t whole = text.size() / 3 * 3;
    for (size_t pos = 0; pos < whole; pos += kCipherSpan)
        o = EncryptGroups(in + pos, stream.At(pos), std::min(kCipherSpan, whole - pos), o, t);
    const size_t rest = text.size() - whole;
    if (rest == 0) return out;
    const unsigned char* k = stream.At(whole);
    uint32_t triple = uint32_t(uint8_t(in[whole] + k[0])) << 16;
    if (rest == 2) triple |= uint32_t(uint8_t(in[whole + 1] + k[1])) << 8;
    o[0] = kAlphabet[(triple >> 18) & 63];
    o[1] = kAlphabet[(triple >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(triple >> 6) & 63] : '=';
    o[3] = '=';
    return out;
}

std::optional<std::string> Decrypt(std::string_view base64, std::string_view key) {
    auto bytes = Base64Decode(base64);
    if (!bytes) return std::nullopt;
    return Decipher(*bytes, key);
}

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xF]);
    }
    return out;
}

const std::array<std::string_view, kTelemetryFieldCount>& TelemetryFieldNames() {
    static const std::array<std::string_view, kTelemetryFieldCount> kNames = {"ulke",
                                                                              "tarih",
                                                                              "zaman_dilimi",
                                                                              "cihaz_kimligi",
                                                                              "uygulama_versiyonu",
                                                                              "paket_adi",
                                                                              "ilk_giris",
                                                                              "install",
                                                                              "level",
                                                                              "test_cihazi",
                                                                              "isletim_sistemi",
                                                                              "android_versiyonu",
                                                                              "reklam_yuzdesi",
                                                                              "reklam_suresi",
                                                                              "uygulama_saniyesi",
                                                                              "unity_editor",
                                                                              "dil",
                                                                              "ip",
                                                                              "oturum",
                                                                              "olay",
                                                                              "sehir",
                                                                              "bolge",
                                                                              "screen_width",
                                                                              "screen_height",
                                                                              "reklam_firmalari",
                                                                              "uygulama_adi",
                                                                              "toplam_oynama_suresi",
                                                                              "ilk_versiyon",
                                                                              "gun",
                                                                              "cihaz_tarih",
                                                                              "onceki_giris_tarihi",
                                                                              "toplam_gunluk_oynama_suresi"};
    return kNames;
}

}  // namespace wire
