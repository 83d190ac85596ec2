// Wire format: Base64 through OpenSSL's encoder with our own strict decoder, the cycling-key
// cipher and MD5 through EVP. Decoding never trusts its input; encoding never fails.
#include "wire/Wire.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace wire {

std::string Base64Encode(std::string_view bytes) {
    if (bytes.empty()) return {};
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    // EVP_EncodeBlock takes an int length; feed it in chunks that are multiples of 3 bytes.
    constexpr size_t kChunk = 3 * 1024 * 1024;
    size_t written = 0;
    for (size_t pos = 0; pos < bytes.size(); pos += kChunk) {
        size_t n = std::min(kChunk, bytes.size() - pos);
        written += static_cast<size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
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
        uint32_t triple = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) |
                          uint32_t(v[3]);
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
template <int Sign>
std::string Shift(std::string_view bytes, std::string_view key) {
    if (key.empty()) throw std::invalid_argument("cipher key is empty");
    std::string out(bytes.size(), '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Walk the key block by block rather than taking a modulo per byte.
    for (size_t i = 0; i < bytes.size(); i += key.size()) {
        size_t n = std::min(key.size(), bytes.size() - i);
        for (size_t j = 0; j < n; ++j) o[i + j] = static_cast<unsigned char>(Sign > 0 ? in[i + j] + k[j] : in[i + j] - k[j]);
    }
    return out;
}
}  // namespace

std::string Encipher(std::string_view bytes, std::string_view key) { return Shift<+1>(bytes, key); }
std::string Decipher(std::string_view bytes, std::string_view key) { return Shift<-1>(bytes, key); }

std::string Encrypt(std::string_view text, std::string_view key) {
    return Base64Encode(Encipher(text, key));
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
    static const std::array<std::string_view, kTelemetryFieldCount> kNames = {
        "ulke", "tarih", "zaman_dilimi", "cihaz_kimligi", "uygulama_versiyonu", "paket_adi",
        "ilk_giris", "install", "level", "test_cihazi", "isletim_sistemi", "android_versiyonu",
        "reklam_yuzdesi", "reklam_suresi", "uygulama_saniyesi", "unity_editor", "dil", "ip",
        "oturum", "olay", "sehir", "bolge", "screen_width", "screen_height", "reklam_firmalari",
        "uygulama_adi", "toplam_oynama_suresi", "ilk_versiyon", "gun", "cihaz_tarih",
        "onceki_giris_tarihi", "toplam_gunluk_oynama_suresi"};
    return kNames;
}

}  // namespace wire
