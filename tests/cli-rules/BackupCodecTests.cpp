// A backup's stored content: it comes back exactly, holds none of the content's
// bytes, and is refused when damaged or read with another backup's key or number.
#include <gtest/gtest.h>

#include "cli/BackupCodec.h"

namespace purgex {
namespace {

TMaskKey Key(std::uint8_t seed) {
    TMaskKey key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + i * 7);
    return key;
}

TEST(BackupCodec, ContentComesBackExactlyAndIsNotStoredAsItIs) {
    std::string binary;
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>(i * 31 % 256);
    const std::string marker = "MZ\x90 this program cannot be run in DOS mode EICAR-LIKE-SIGNATURE";
    for (const std::string& content : {std::string(), std::string("x"), std::string(1 << 20, 'A'), binary,
                                       marker + std::string("\0tail", 5)}) {
        const std::string packed = PackContent(content, Key(1), 3);
        EXPECT_EQ(UnpackContent(packed, Key(1), 3, content.size()), content);
        if (content.size() >= 16) {
            EXPECT_EQ(packed.find(content.substr(0, 16)), std::string::npos);
            // Deflated alone, a run of text would still show: the mask hides it.
            EXPECT_EQ(packed.find("this program"), std::string::npos);
        }
    }
}

TEST(BackupCodec, AnotherKeyAnotherBlobOrDamageIsRefused) {
    const std::string content = "the target's settings, 42 times over. " + std::string(500, 'z');
    const std::string packed = PackContent(content, Key(1), 3);
    EXPECT_NE(PackContent(content, Key(2), 3), packed);
    EXPECT_NE(PackContent(content, Key(1), 4), packed);
    EXPECT_EQ(UnpackContent(packed, Key(2), 3, 1 << 20), std::nullopt);
    EXPECT_EQ(UnpackContent(packed, Key(1), 4, 1 << 20), std::nullopt);
    std::string damaged = packed;
    damaged[damaged.size() / 2] ^= 1;
    EXPECT_EQ(UnpackContent(damaged, Key(1), 3, 1 << 20), std::nullopt);
    EXPECT_EQ(UnpackContent(packed.substr(0, packed.size() - 1), Key(1), 3, 1 << 20), std::nullopt);
    // More than the limit is not unpacked: a backup says how big each file is.
    EXPECT_EQ(UnpackContent(packed, Key(1), 3, content.size() - 1), std::nullopt);
}

TEST(BackupCodec, HexRoundTripsAndRefusesWhatIsNotHex) {
    const std::string bytes("\x00\x01\xfe\xff" "ab", 6);
    EXPECT_EQ(HexText(bytes), "0001feff6162");
    EXPECT_EQ(HexBytes("0001FEff6162"), bytes);
    for (const char* bad : {"0", "0g", "zz", "12 3"}) EXPECT_EQ(HexBytes(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace purgex
