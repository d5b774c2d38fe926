// A file's named data streams, listed, read and made through the file's own
// handle: never by a name that could be looked up again and lead elsewhere.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "cli/StreamListing.h"
#include "common/UniqueHandle.h"

namespace purgex {

// The named data streams of the open file. None where the system keeps none
// (a file system without streams; Wine, which lists none). False, with `why`,
// when the system has them but they cannot be told, or their listing is of a
// form this program cannot put back.
bool ListNamedStreams(HANDLE file, std::vector<TNamedStream>& streams, std::wstring& why);

// The stream `name` of the open file: opened to be read, or made new to be
// written (it must not exist). Not open, with `why`, when that fails.
TUniqueFile OpenNamedStream(HANDLE file, const std::wstring& name, bool create, std::wstring& why);

}  // namespace purgex
