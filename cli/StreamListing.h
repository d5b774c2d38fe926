// A file's named data streams, as the system lists them: the records of its
// stream information (NextEntryOffset, StreamNameLength, StreamSize,
// StreamAllocationSize, then the name in UTF-16), read from the bytes the
// system filled in. Portable: tested natively, since no file system that Wine
// offers has streams to list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace purgex {

struct TNamedStream {
    std::wstring Name;  // "Zone.Identifier" for ":Zone.Identifier:$DATA"
    std::uint64_t Size = 0;
};

// The named data streams the listing holds, without the file's own unnamed
// one. Nothing when the records do not hold together (a record or a name past
// the end, an offset that does not move on, a name of odd length) or a stream
// is of a form this program cannot put back: not ":name:$DATA", or a name
// that is empty or holds NUL, a colon or a slash.
std::optional<std::vector<TNamedStream>> ParseStreamListing(std::string_view bytes);

// The name by which a stream is opened relative to its file: ":name:$DATA".
std::wstring StreamOpenName(const std::wstring& name);

}  // namespace purgex
