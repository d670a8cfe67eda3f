#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/alipay/Base64.h"
#include "app/alipay/RSASigning.h"

namespace dravo {
namespace {

const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
std::int32_t lengthOf(const std::string& s) { return static_cast<std::int32_t>(s.size()); }
fnd::Data dataOf(const std::string& s) { return fnd::Data::fromString(s); }

TEST(Base64EncodeBuffer, OutputSizeRules) {
    struct Case {
        std::string input;
        std::int32_t size;
        int result;
        std::int32_t sizeAfter;
        std::string text;
    };
    const Case cases[] = {
        {"ABC", 4, kBase64BufferTooSmall, 5, ""},  // four characters and the terminating zero
        {"ABC", 5, 0, 4, "QUJD"},
        {"A", 4, kBase64BufferTooSmall, 5, ""},
        {"A", 5, 0, 4, "QQ=="},
        {"AB", 16, 0, 4, "QUI="},
        {"ABCD", 8, kBase64BufferTooSmall, 9, ""},
        {"ABCD", 9, 0, 8, "QUJDRA=="},
        {"", 7, 0, 7, ""},  // empty input leaves the size as it was
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> out(static_cast<std::size_t>(c.size) + 1, 0xEE);
        std::int32_t size = c.size;
        EXPECT_EQ(base64EncodeBuffer(out.data(), &size, bytesOf(c.input), lengthOf(c.input)), c.result) << c.input;
        EXPECT_EQ(size, c.sizeAfter) << c.input;
        if (c.result == 0 && !c.input.empty()) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())), c.text) << c.input;
        }
        if (c.result == kBase64BufferTooSmall) {
            EXPECT_EQ(out[0], 0xEE) << "nothing is written into a buffer that is too small: " << c.input;
        }
    }
}

TEST(Base64DecodeBuffer, AcceptsAndRejects) {
    struct Case {
        const char* name;
        std::string input;
        int result;
        std::string bytes;
    };
    const Case cases[] = {
        {"two letters and padding", "QQ==", 0, "A"},
        {"a letter after padding", "QQ=A", kBase64InvalidCharacter, ""},
        {"three padding characters", "QQ===", kBase64InvalidCharacter, ""},
        {"a carriage return on its own", "Q\rQ==", kBase64InvalidCharacter, ""},
        {"a line break pair before the padding", "QQ\r\n==", 0, "A"},
        {"line feeds anywhere", "\nQU\nJD\n", 0, "ABC"},
        {"a character outside the alphabet", "QU-D", kBase64InvalidCharacter, ""},
        {"a space", "QU JD", kBase64InvalidCharacter, ""},
        {"a byte above 127", "QU\xC3\xA9", kBase64InvalidCharacter, ""},
        {"a group cut short is refused rather than dropped", "QUJDR", kBase64InvalidCharacter, ""},
        {"two groups", "QUJDREVG", 0, "ABCDEF"},
    };
    for (const auto& c : cases) {
        unsigned char out[32] = {};
        std::int32_t size = sizeof out;
        ASSERT_EQ(base64DecodeBuffer(out, &size, bytesOf(c.input), lengthOf(c.input)), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(size)), c.bytes) << c.name;
        }
    }
}

TEST(Base64DecodeBuffer, ReportsTheSizeItNeedsAndLeavesNothingUntouchedForEmptyInput) {
    std::int32_t size = 0;
    EXPECT_EQ(base64DecodeBuffer(nullptr, &size, bytesOf("QUJDREVG"), 8), kBase64BufferTooSmall);
    EXPECT_EQ(size, 6);
    size = 5;
    unsigned char out[8];
    EXPECT_EQ(base64DecodeBuffer(out, &size, bytesOf("QUJDREVG"), 8), kBase64BufferTooSmall);
    EXPECT_EQ(size, 6);

    for (const std::string& empty : {std::string(), std::string("\n\r\n")}) {
        size = 42;
        EXPECT_EQ(base64DecodeBuffer(out, &size, bytesOf(empty), lengthOf(empty)), 0);
        EXPECT_EQ(size, 42);
    }
}

TEST(Base64, DecodeStringGivesEmptyDataForEmptyOrInvalidText) {
    EXPECT_EQ(Base64::decodeString("QUJDREVG"), dataOf("ABCDEF"));
    EXPECT_EQ(Base64::decodeString("QUJD\r\nRA=="), dataOf("ABCD"));
    for (const char* bad : {"", "QQ=A", "QU JD", "QUJ"}) EXPECT_TRUE(Base64::decodeString(bad).empty()) << bad;
}

TEST(NSDataBase64Additions, LenientDecoding) {
    struct Case {
        const char* name;
        std::string input;
        std::string bytes;
    };
    const Case cases[] = {
        {"a line break inside", "QU\nJD", "ABC"},
        {"spaces and stray characters", " Q U*J D ", "ABC"},
        {"two characters before padding", "QUJDQQ==", "ABCA"},
        {"three characters before padding", "QUJDQUI=", "ABCAB"},
        {"decoding stops at the first padding", "QQ==QUJD", "A"},
        {"padding at a group boundary ends the data", "QUJD=QUJD", "ABC"},
        {"a trailing partial group without padding is dropped", "QUJDQU", "ABC"},
        {"empty text", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSDataBase64Additions::initWithBase64EncodedString(c.input), dataOf(c.bytes)) << c.name;
        EXPECT_EQ(NSDataBase64Additions::dataWithBase64EncodedString(c.input), dataOf(c.bytes)) << c.name;
    }
}

TEST(NSDataBase64Additions, LineLengthRoundsUpToWholeGroups) {
    const fnd::Data sixty(std::vector<std::uint8_t>(60, 0x5A));
    const std::string line = NSDataBase64Additions::base64Encoding(sixty);
    ASSERT_EQ(line.size(), 80u);
    EXPECT_EQ(NSDataBase64Additions::base64EncodingWithLineLength(sixty, 76), line.substr(0, 76) + "\n" + line.substr(76));
    // Ten rounds up to twelve characters (three groups) per line.
    EXPECT_EQ(NSDataBase64Additions::base64EncodingWithLineLength(dataOf("ABCDEFGHIJKL"), 10), "QUJDREVGR0hJ\nSktM");
    EXPECT_EQ(NSDataBase64Additions::base64EncodingWithLineLength(dataOf("A"), 76), "QQ==");
    EXPECT_EQ(NSDataBase64Additions::base64Encoding(fnd::Data()), "");
}

TEST(DataFromBase64Text, InvalidTextGivesNoData) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QQ==\n", "A"},
        {"  QUJD\r\n", "ABC"},
        {"", ""},
        // The block decoder reads "=" as zero bits wherever it stands; these must not
        // turn into bytes, nor into a negative length.
        {"====", std::nullopt},
        {"Q===", std::nullopt},
        {"Q=Q=", std::nullopt},
        {"QQ=A", std::nullopt},
        {"QQ=", std::nullopt},
        {"QUJ", std::nullopt},
        {"QU JD", std::nullopt},
        {"QU*D", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<fnd::Data> data = dataFromBase64Text(c.text);
        ASSERT_EQ(data.has_value(), c.bytes.has_value()) << "[" << c.text << "]";
        if (c.bytes) {
            EXPECT_EQ(*data, dataOf(*c.bytes)) << "[" << c.text << "]";
        }
    }
}

// Every codec must produce and read the very text OpenSSL's encoder makes.
TEST(Base64Codecs, AgreeWithOpenSSLOnRandomData) {
    std::mt19937 random(20240611);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    for (std::size_t n : {255u, 256u, 257u, 1000u, 4097u}) lengths.push_back(n);

    for (std::size_t length : lengths) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        const fnd::Data data(bytes);

        std::string expected(length / 3 * 4 + 5, '\0');
        expected.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(expected.data()),
                                                                 bytes.data(), static_cast<int>(length))));

        // Encoders.
        EXPECT_EQ(base64TextFromData(data), expected) << length;
        EXPECT_EQ(NSDataBase64Additions::base64Encoding(data), expected) << length;
        if (length > 0) {
            std::vector<unsigned char> out(expected.size() + 1);
            std::int32_t size = static_cast<std::int32_t>(out.size());
            ASSERT_EQ(base64EncodeBuffer(out.data(), &size, bytes.data(), static_cast<std::int32_t>(length)), 0);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(size)), expected) << length;
        }

        // Decoders, from the one-line text and from the wrapped form.
        EXPECT_EQ(dataFromBase64Text(expected), data) << length;
        EXPECT_EQ(NSDataBase64Additions::initWithBase64EncodedString(expected), data) << length;
        EXPECT_EQ(Base64::decodeString(expected), data) << length;
        const std::string wrapped = NSDataBase64Additions::base64EncodingWithLineLength(data, 64);
        EXPECT_EQ(Base64::decodeString(wrapped), data) << length;
        EXPECT_EQ(NSDataBase64Additions::initWithBase64EncodedString(wrapped), data) << length;
    }
}

}  // namespace
}  // namespace dravo
