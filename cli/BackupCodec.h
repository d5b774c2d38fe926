// How a backup stores a file's content: deflated (zlib) and masked with a
// keystream from the backup's own random key, so that no scanner that reads the
// backup folder meets the target's bytes, and a restore gets them back exactly.
// Portable: tested natively.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace purgex {

using TMaskKey = std::array<std::uint8_t, 32>;

// The stored form of `content`, as the blob numbered `blob` of the backup whose
// key is `key`: each blob has a keystream of its own.
std::string PackContent(std::string_view content, const TMaskKey& key, std::uint64_t blob);
// The content back; nothing when `packed` is not what PackContent made with
// this key and number (damaged, or another backup's), or would unpack to more
// than `limit` bytes.
std::optional<std::string> UnpackContent(std::string_view packed, const TMaskKey& key, std::uint64_t blob,
                                         std::uint64_t limit);

// Lower-case hex and back; nothing when `hex` is not an even run of hex digits.
std::string HexText(std::string_view bytes);
std::optional<std::string> HexBytes(std::string_view hex);

}  // namespace purgex
