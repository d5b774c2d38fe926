#include "cli/FileStreams.h"

#include <winternl.h>

#include <algorithm>
#include <optional>

#include "common/Encoding.h"
#include "common/SystemFunctions.h"

namespace purgex {
namespace {

// The native file calls: NtQueryInformationFile lists a handle's streams, and
// NtCreateFile opens one relative to the handle. In ntdll on every Windows
// version; looked up, not imported.
struct TNativeFiles {
    using TNtQueryInformationFile = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    using TNtCreateFile = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                       ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

    TNtQueryInformationFile QueryInformation = nullptr;
    TNtCreateFile Create = nullptr;

    static const TNativeFiles& Get() {
        static const TNativeFiles native = [] {
            TNativeFiles n;
            const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
            n.QueryInformation = LookUpFunction<TNtQueryInformationFile>(ntdll, "NtQueryInformationFile");
            n.Create = LookUpFunction<TNtCreateFile>(ntdll, "NtCreateFile");
            return n;
        }();
        return native;
    }

    static std::wstring Reason(LONG status) {
        return SystemErrorText(ErrorOfNtStatus(status));
    }
};

constexpr ULONG kFileStreamInformation = 22;
constexpr LONG kStatusBufferOverflow = static_cast<LONG>(0x80000005);
constexpr LONG kStatusBufferTooSmall = static_cast<LONG>(0xC0000023);
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
// What a system or file system without streams answers: not built (Wine), not
// a class it knows, not supported (FAT, network redirectors).
constexpr LONG kNoStreamsHere[] = {static_cast<LONG>(0xC0000002), static_cast<LONG>(0xC0000003),
                                   static_cast<LONG>(0xC000000D), static_cast<LONG>(0xC00000BB)};
// Far more than any file's streams take; a listing beyond it is not kept.
constexpr ULONG kListingLimit = 1 << 20;

constexpr ULONG kFileOpen = 1, kFileCreate = 2;
constexpr ULONG kFileSynchronousIoNonalert = 0x20, kFileNonDirectoryFile = 0x40;

}  // namespace

bool ListNamedStreams(HANDLE file, std::vector<TNamedStream>& streams, std::wstring& why) {
    streams.clear();
    const TNativeFiles& native = TNativeFiles::Get();
    if (!native.QueryInformation) return true;
    std::vector<ULONGLONG> buffer(4096 / sizeof(ULONGLONG));
    for (;;) {
        IO_STATUS_BLOCK status = {};
        const ULONG size = static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG));
        const LONG result = native.QueryInformation(file, &status, buffer.data(), size, kFileStreamInformation);
        if (result >= 0 && result != kStatusBufferOverflow) {
            const size_t filled = std::min<size_t>(status.Information, size);
            std::optional<std::vector<TNamedStream>> listed =
                ParseStreamListing(std::string_view(reinterpret_cast<const char*>(buffer.data()), filled));
            if (!listed) {
                why = L"its streams are listed in a form this program cannot keep";
                return false;
            }
            streams = std::move(*listed);
            return true;
        }
        for (LONG none : kNoStreamsHere)
            if (result == none) return true;
        if (result != kStatusBufferOverflow && result != kStatusBufferTooSmall && result != kStatusInfoLengthMismatch) {
            why = L"its streams cannot be listed: " + native.Reason(result);
            return false;
        }
        if (size >= kListingLimit) {
            why = L"it has more streams than a backup takes";
            return false;
        }
        buffer.resize(buffer.size() * 4);
    }
}

TUniqueFile OpenNamedStream(HANDLE file, const std::wstring& name, bool create, std::wstring& why) {
    const TNativeFiles& native = TNativeFiles::Get();
    if (!native.Create) {
        why = SystemErrorText(ERROR_PROC_NOT_FOUND);
        return TUniqueFile();
    }
    std::wstring relative = StreamOpenName(name);
    UNICODE_STRING counted;
    counted.Buffer = relative.data();
    counted.Length = static_cast<USHORT>(relative.size() * sizeof(wchar_t));
    counted.MaximumLength = counted.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE, file, nullptr);
    IO_STATUS_BLOCK status = {};
    HANDLE opened = nullptr;
    const ACCESS_MASK access = (create ? GENERIC_WRITE : GENERIC_READ) | SYNCHRONIZE;
    const ULONG share = create ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const LONG result = native.Create(&opened, access, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                                      create ? kFileCreate : kFileOpen,
                                      kFileSynchronousIoNonalert | kFileNonDirectoryFile, nullptr, 0);
    if (result < 0) {
        why = native.Reason(result);
        return TUniqueFile();
    }
    return TUniqueFile(opened);
}

}  // namespace purgex
