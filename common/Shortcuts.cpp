#include "common/Shortcuts.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "common/ComLibrary.h"
#include "common/SystemFunctions.h"

namespace purgex {

TShortcutTarget ReadShortcutFile(const std::wstring& path) {
    TShortcutTarget read;
    TComScope com;
    if (!com) {
        read.Failure = com.Failure();
        return read;
    }
    TComPtr<IShellLinkW> link;
    HRESULT result = ComFunctions().CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                                      link.PutVoid());
    TComPtr<IPersistFile> file;
    if (SUCCEEDED(result)) result = link->QueryInterface(IID_IPersistFile, file.PutVoid());
    if (SUCCEEDED(result)) result = file->Load(path.c_str(), STGM_READ);
    if (FAILED(result)) {
        read.Failure = L"not readable as a shortcut: " + ComErrorText(result);
        read.Denied = result == E_ACCESSDENIED || result == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        return read;
    }
    // The path as written, "%ProgramFiles%" and all, expanded here: the
    // expanded path that the shell keeps beside it may name another machine's
    // folders.
    wchar_t raw[MAX_PATH * 4] = {};
    WIN32_FIND_DATAW found;
    result = link->GetPath(raw, static_cast<int>(std::size(raw)), &found, SLGP_RAWPATH);
    if (result != S_OK || !raw[0]) {
        read.Failure = std::wstring(L"the shortcut has no file as its target");
        return read;
    }
    wchar_t expanded[MAX_PATH * 4] = {};
    const DWORD length = ExpandEnvironmentStringsW(raw, expanded, static_cast<DWORD>(std::size(expanded)));
    read.Targets.push_back(length > 0 && length <= std::size(expanded) ? expanded : raw);
    // The path the shell expanded when it saved the shortcut, for the user who
    // saved it: another user's variables are not this program's.
    wchar_t kept[MAX_PATH * 4] = {};
    if (link->GetPath(kept, static_cast<int>(std::size(kept)), &found, 0) == S_OK && kept[0] &&
        !SamePathNoCase(kept, read.Targets.front()))
        read.Targets.push_back(kept);
    return read;
}

}  // namespace purgex
