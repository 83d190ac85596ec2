// Wire format: Base64 vectors and strictness, the cycling-key cipher over bytes, MD5 vectors.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "wire/Wire.h"

namespace {

// Checks the wire functions two ways: against fixed vectors, and against slow byte-by-byte sums
// written out in the tests. Base64 is covered first, then the additive cipher alone, then Encrypt
// and Decrypt, which join the two, and last the MD5 digest and the telemetry name table. The tests
// share no state except this 32-byte key, whose length the cycling test relies on when it indexes
// with i % 32.
const std::string kKey = "0123456789abcdef0123456789abcdef";

TEST(Base64, Rfc4648Vectors) {
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(wire::Base64Encode(plain), encoded) << plain;
        auto decoded = wire::Base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(*decoded, plain);
    }
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // A step of 37 leaves remainder 1 modulo 3, so successive lengths 0, 37, 74, 111 go through
    // the three padding cases in turn: none, two signs, one sign.
    for (size_t n = 0; n <= all.size(); n += 37) {
        std::string part = all.substr(0, n);
        std::string encoded = wire::Base64Encode(part);
        EXPECT_EQ(encoded.find('\n'), std::string::npos);
        EXPECT_EQ(wire::Base64Decode(encoded), part);
    }
}

TEST(Base64, RejectsMalformedText) {
    // Besides bad padding and foreign characters, the decoder must refuse leftover bits that are
    // not zero. In "Zh==" the letter h is 33, binary 100001, and only its top two bits belong to
    // the byte, so the low 0001 would be lost. Accepting it would give "f" two spellings.
    const char* cases[] = {"Zg=",  "Zg===", "Z===",   "====",  "Zm9v!",    "Zg==Zm8=",   "Zh==",
                           "Zm9=", " Zg==", "Zm9v\n", "Zm 9v", "Zm9vYg=a", "\xc3\x96QQ="};
    for (const char* text : cases) EXPECT_FALSE(wire::Base64Decode(text)) << text;
}

TEST(Cipher, AddsKeyBytesCyclingPastTheKeyLength) {
    std::string text(70, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26);
    const std::string out = wire::Encipher(text, kKey);
    ASSERT_EQ(out.size(), text.size());
    // The picks are the edges of each pass over the key: 0 and 31, then 32 and 33, then 64, and 69
    // as the last byte.
    for (size_t i : {size_t(0), size_t(31), size_t(32), size_t(33), size_t(64), size_t(69)}) {
        unsigned expected = (static_cast<unsigned char>(text[i]) + static_cast<unsigned char>(kKey[i % 32])) % 256;
        EXPECT_EQ(static_cast<unsigned char>(out[i]), expected) << "byte " << i;
    }
    // Byte 32 uses key byte 0 again: the same plain byte at 0 and 32 gives the same output.
    text[32] = text[0];
    // Before the assignment byte 32 was 'G', since 32 % 26 is 6.
    EXPECT_EQ(wire::Encipher(text, kKey)[32], wire::Encipher(text, kKey)[0]);
}

TEST(Cipher, ByteSumWrapsPast255) {
    // 0xF0 + 0x20 is 0x110, which keeps 0x10. The explicit lengths matter on the next check, where
    // a plain literal would end at the zero byte.
    EXPECT_EQ(wire::Encipher(std::string("\xF0", 1), std::string("\x20", 1)), std::string("\x10", 1));
    EXPECT_EQ(wire::Encipher(std::string("\xFF\x01", 2), std::string("\xFF", 1)), std::string("\xFE\x00", 2));
    EXPECT_EQ(wire::Decipher(std::string("\x10", 1), std::string("\x20", 1)), std::string("\xF0", 1));
}

TEST(Cipher, WorksOnUtf8BytesOfNonAsciiText) {
    // The d is written as \x64 because a hex escape takes in each hex digit that follows, so \x96d
    // would be read as one escape.
    const std::string olay = "Admob \xC3\x96\x64\xC3\xBCll\xC3\xBC";  // "Admob Ödüllü"
    ASSERT_EQ(olay.size(), 15u);                                      // three two-byte letters
    const std::string key = "\x01";
    const std::string out = wire::Encipher(olay, key);
    ASSERT_EQ(out.size(), olay.size());
    EXPECT_EQ(static_cast<unsigned char>(out[6]), 0xC4);  // 0xC3 + 1
    EXPECT_EQ(static_cast<unsigned char>(out[7]), 0x97);  // 0x96 + 1
    EXPECT_EQ(wire::Decipher(out, key), olay);
    EXPECT_EQ(wire::Decrypt(wire::Encrypt(olay, kKey), kKey), olay);
}

TEST(Cipher, EncryptIsCipherThenBase64) {
    EXPECT_EQ(wire::Encrypt("AB", "\x01\x02"), "QkQ=");  // "BD"
    // Text that is not Base64 comes back as a false result, while an empty key throws.
    EXPECT_FALSE(wire::Decrypt("not base64!", kKey));
}

// Texts are enciphered and encoded twelve or six bytes a turn inside blocks of 768: every length
// around those edges must match the byte-by-byte definition, for keys of odd lengths too.
TEST(Cipher, LongTextsMatchTheByteByByteDefinition) {
    // The lengths are 32, 1 and 7. Only 7 shows a key position lost between blocks: 768 % 7 is 5,
    // so the second block must start at key byte 5, whereas 768 is a multiple of 32.
    for (const std::string& key : {kKey, std::string("k"), std::string("seven77")}) {
        std::vector<size_t> lengths{767, 768, 769, 770, 1536, 2500};
        for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
        for (size_t n : lengths) {
            std::string text(n, '\0');
            // 131 is odd, so the pattern goes through 256 different byte values before it repeats.
            for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>((i * 131 + 7) & 0xFF);
            std::string reference(n, '\0');
            for (size_t i = 0; i < n; ++i)
                reference[i] = static_cast<char>(
                    (static_cast<unsigned char>(text[i]) + static_cast<unsigned char>(key[i % key.size()])) & 0xFF);
            EXPECT_EQ(wire::Encipher(text, key), reference) << "length " << n << " key " << key.size();
            EXPECT_EQ(wire::Encrypt(text, key), wire::Base64Encode(reference)) << "length " << n;
            EXPECT_EQ(wire::Decrypt(wire::Encrypt(text, key), key), text) << "length " << n;
        }
    }
}

TEST(Cipher, EmptyKeyIsRefused) {
    EXPECT_THROW(wire::Encipher("abc", ""), std::invalid_argument);
    EXPECT_THROW(wire::Decipher("abc", ""), std::invalid_argument);
}

TEST(Md5, Rfc1321Vectors) {
    EXPECT_EQ(wire::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(wire::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(wire::Md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    // Eighty bytes do not fit one 64-byte MD5 block, so this vector also checks the state carried
    // between blocks.
    EXPECT_EQ(wire::Md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(TelemetryFields, ThirtyTwoDistinctNamesInWireOrder) {
    const auto& names = wire::TelemetryFieldNames();
    // A set drops repeats, so a duplicated name would lower the count.
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 32u);
    EXPECT_EQ(names[0], "ulke");
    EXPECT_EQ(names[3], "cihaz_kimligi");
    EXPECT_EQ(names[19], "olay");
    EXPECT_EQ(names[31], "toplam_gunluk_oynama_suresi");
}

}  // namespace
