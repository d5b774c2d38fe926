/*
 * Turns a file's content into the bytes a backup stores and back again, and converts bytes to and
 * from hex text. Packing deflates first and masks second; unpacking undoes the two in reverse.
 * Both need the same key and blob number, as neither is kept in the packed bytes. Failure to pack
 * shows as an empty string, failure to unpack or to read hex as no value.
 */
#include "cli/BackupCodec.h"

#include <zlib.h>

#include <vector>

namespace purgex {

namespace {

// A masking keystream, not a cipher: what matters is that the stored bytes are
// not the content's and differ from one backup to the next. SplitMix64 over the
// key's words, the blob's number mixed in.
class TKeystream {
public:
    TKeystream(const TMaskKey& key, std::uint64_t blob) {
        // The byte shifted out at the top is multiplied back in, so the early bytes of a key
        // longer than eight still count.
        for (size_t i = 0; i < key.size(); ++i) State = (State << 8 | key[i]) ^ (State >> 56) * 0x9E3779B97F4A7C15ULL;
        State ^= blob * 0xD1B54A32D192ED03ULL;
    }
    // Each 64-bit word serves eight calls, lowest byte first: 0x1122334455667788 gives 0x88, then
    // 0x77.
    std::uint8_t Next() {
        if (Left == 0) {
            std::uint64_t z = (State += 0x9E3779B97F4A7C15ULL);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            Word = z ^ (z >> 31);
            Left = 8;
        }
        --Left;
        const auto byte = static_cast<std::uint8_t>(Word);
        Word >>= 8;
        return byte;
    }

private:
    std::uint64_t State = 0x6A09E667F3BCC908ULL;
    std::uint64_t Word = 0;
    int Left = 0;
};

// XOR is its own inverse, so the same call masks and unmasks; each call starts the stream from its
// beginning.
void Mask(std::string& bytes, const TMaskKey& key, std::uint64_t blob) {
    TKeystream stream(key, blob);
    for (char& c : bytes) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ stream.Next());
}

}  // namespace

std::string PackContent(std::string_view content, const TMaskKey& key, std::uint64_t blob) {
    // Room for the worst case going in; compress2 then sets `size` to the length used. Even empty
    // content packs to some bytes, so an empty result means failure.
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
                  static_cast<uLong>(content.size()), Z_BEST_SPEED) != Z_OK)
        return {};
    packed.resize(size);
    Mask(packed, key, blob);
    return packed;
}

std::optional<std::string> UnpackContent(std::string_view packed, const TMaskKey& key, std::uint64_t blob,
                                         std::uint64_t limit) {
    std::string deflated(packed);
    Mask(deflated, key, blob);
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    std::string content;
    std::vector<char> chunk(64 * 1024);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        content.append(chunk.data(), chunk.size() - stream.avail_out);
        // Checked after each chunk, so output passes the limit by at most 64 KiB before the loop
        // ends; exactly `limit` bytes are accepted.
        if (content.size() > limit) status = Z_DATA_ERROR;
    }
    // Input cut short never reaches Z_STREAM_END, and bytes left after the end are refused too.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole) return std::nullopt;
    return content;
}

std::string HexText(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Unsigned, or bytes from 0x80 up would give negative indexes.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::optional<std::string> HexBytes(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "4f" gives 4 << 4 | 15, which is 79.
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

}  // namespace purgex
