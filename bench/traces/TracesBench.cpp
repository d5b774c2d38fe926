// What deleting a trace costs: registry trees of 10,000 and 100,000 keys in
// three shapes, deleted by Purgex's tree delete (the removal system's DeleteKeyBelow)
// and by the system's RegDeleteTreeW and SHDeleteKeyW; and a folder of files
// deleted by mask by the removal system (ListFiles, then RemoveFile for each
// file), by the plain system loop
// (FindFirstFileExW with FindExInfoBasic and FIND_FIRST_EX_LARGE_FETCH, then
// DeleteFileW for each file), and by the system calls that the removal makes
// for each file, made alone: the same listing, then for each file the open as
// itself, the question of its name, the marking for deletion and the close,
// with none of the removal's own code around them. That is the floor of
// deleting a file through a handle whose name was checked; what the removal
// takes over it is its own code. Every delete must take exactly what it was given:
// the tree and every key below it, or every file the mask names and nothing
// beside.
//
//   bench_traces registry [rounds]
//       Makes each tree afresh, untimed, before every delete; the deleters take
//       turns, and each figure is the fastest of its rounds.
//   bench_traces files FOLDER purgex|large-fetch|calls-alone
//       Deletes the files of FOLDER by the mask "*.*" once. FOLDER holds only
//       files and the folder "sub" with "sub\keep.dat" in it, which must stay.
//       The caller makes the files: under Wine, making a file of a new name
//       looks through the whole folder for that name in any letter case, so
//       100,000 files made here would take longer than all the deleting.
//
// Output: tab-separated lines
//   affinity  MASK                                   this process's processors
//   registry  SHAPE  KEYS  DELETER  SECONDS  RIGHT   RIGHT is yes or no
//   files     FILES  DELETER  SECONDS  RIGHT         FILES is how many there were
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/FileOps.h"
#include "common/RegistryOps.h"
#include "common/UniqueHandle.h"
#include "common/WindowsSystem.h"

namespace {

using namespace purgex;
using TClock = std::chrono::steady_clock;

constexpr wchar_t kBenchKey[] = L"Software\\PurgexTraceBench";
constexpr wchar_t kTreeName[] = L"tree";
constexpr size_t kTreeSizes[] = {10000, 100000};
constexpr size_t kWideFanOut = 100;   // each first-level key of a wide tree holds 99 more
constexpr size_t kDeepChain = 200;    // well inside the registry's 512 levels

std::wstring Numbered(const wchar_t* stem, size_t number) {
    wchar_t name[32];
    std::swprintf(name, 32, L"%ls%06zu", stem, number);
    return name;
}

// The keys below the tree's own key, made from the top down through handles, so
// that making them costs one request a key.
struct TTreeShape {
    const char* Name;
    // Makes `keys` keys below `tree`; false when one cannot be made.
    std::function<bool(HKEY tree, size_t keys)> Make;
};

bool MakeKey(HKEY parent, const std::wstring& name, TUniqueKey& key) {
    return RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr) ==
           ERROR_SUCCESS;
}

bool MakeChildren(HKEY parent, size_t count, size_t& made) {
    for (size_t i = 0; i < count; ++i, ++made) {
        TUniqueKey child;
        if (!MakeKey(parent, Numbered(L"key", i), child)) return false;
    }
    return true;
}

const TTreeShape kShapes[] = {
    {"flat", [](HKEY tree, size_t keys) {
         size_t made = 0;
         return MakeChildren(tree, keys, made);
     }},
    {"wide", [](HKEY tree, size_t keys) {
         size_t made = 0;
         for (size_t top = 0; made < keys; ++top) {
             TUniqueKey first;
             if (!MakeKey(tree, Numbered(L"top", top), first)) return false;
             ++made;
             if (!MakeChildren(first.Get(), std::min(kWideFanOut - 1, keys - made), made)) return false;
         }
         return true;
     }},
    {"deep", [](HKEY tree, size_t keys) {
         size_t made = 0;
         for (size_t chain = 0; made < keys; ++chain) {
             TUniqueKey link;
             if (!MakeKey(tree, Numbered(L"chain", chain), link)) return false;
             ++made;
             for (size_t level = 1; level < kDeepChain && made < keys; ++level, ++made) {
                 TUniqueKey next;
                 if (!MakeKey(link.Get(), L"level", next)) return false;
                 link = std::move(next);
             }
         }
         return true;
     }},
};

const std::wstring kTreePath = std::wstring(kBenchKey) + L"\\" + kTreeName;

bool TreeExists() {
    TUniqueKey key;
    return RegOpenKeyExW(HKEY_CURRENT_USER, kTreePath.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

// The bench key with something beside the tree, which no delete may touch.
bool NeighbourExists() {
    TUniqueKey key;
    return RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kBenchKey) + L"\\neighbour").c_str(), 0, KEY_READ,
                         key.Put()) == ERROR_SUCCESS;
}

struct TDeleter {
    const char* Name;
    std::function<void()> Delete;
};

const TDeleter kTreeDeleters[] = {
    {"purgex", [] {
         TWindowsSystem system{TWindowsSystemOptions{}};
         system.DeleteKeyBelow(TRootKey::CurrentUser, TRegistryView::Default, kBenchKey, kTreeName);
     }},
    {"RegDeleteTreeW", [] { RegDeleteTreeW(HKEY_CURRENT_USER, kTreePath.c_str()); }},
    {"SHDeleteKeyW", [] { SHDeleteKeyW(HKEY_CURRENT_USER, kTreePath.c_str()); }},
};

double Seconds(const std::function<void()>& run) {
    const TClock::time_point start = TClock::now();
    run();
    return std::chrono::duration<double>(TClock::now() - start).count();
}

struct TBest {
    double Seconds = 1e30;
    bool Right = true;
};

void BenchTrees(int rounds) {
    TUniqueKey bench, neighbour;
    if (!MakeKey(HKEY_CURRENT_USER, kBenchKey, bench) || !MakeKey(bench.Get(), L"neighbour", neighbour)) {
        std::fprintf(stderr, "bench_traces: cannot make the bench key\n");
        std::exit(1);
    }
    for (const TTreeShape& shape : kShapes) {
        for (size_t keys : kTreeSizes) {
            std::vector<TBest> best(std::size(kTreeDeleters));
            for (int round = 0; round < rounds; ++round) {
                for (size_t turn = 0; turn < best.size(); ++turn) {
                    // The deleters take turns, each round starting with the next one.
                    const size_t d = (turn + static_cast<size_t>(round)) % best.size();
                    RegDeleteTreeW(HKEY_CURRENT_USER, kTreePath.c_str());
                    TUniqueKey tree;
                    if (!MakeKey(bench.Get(), kTreeName, tree) || !shape.Make(tree.Get(), keys)) {
                        best[d].Right = false;
                        continue;
                    }
                    tree.Reset();
                    best[d].Seconds = std::min(best[d].Seconds, Seconds(kTreeDeleters[d].Delete));
                    best[d].Right = best[d].Right && !TreeExists() && NeighbourExists();
                }
            }
            for (size_t d = 0; d < best.size(); ++d) {
                std::printf("registry\t%s\t%zu\t%s\t%.6f\t%s\n", shape.Name, keys, kTreeDeleters[d].Name,
                            best[d].Seconds, best[d].Right ? "yes" : "no");
                std::fflush(stdout);
            }
        }
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, kBenchKey);
}

// ---- files ---------------------------------------------------------------

std::vector<std::wstring> FileNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const TFolderEntry& entry : ListFolder(folder + L"\\*"))
        if (!(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(entry.Name);
    return names;
}

// Nothing but the folder beside the files is left, with its file.
bool OnlyTheNeighbourIsLeft(const std::wstring& folder) {
    size_t left = 0;
    for (const TFolderEntry& entry : ListFolder(folder + L"\\*")) {
        if (entry.Name == L"." || entry.Name == L"..") continue;
        ++left;
        if (entry.Name != L"sub") return false;
    }
    return left == 1 && GetFileAttributesW((folder + L"\\sub\\keep.dat").c_str()) != INVALID_FILE_ATTRIBUTES;
}

void DeleteByLargeFetch(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    TUniqueFind find(FindFirstFileExW((folder + L"\\*.*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileW((folder + L"\\" + data.cFileName).c_str());
    } while (FindNextFileW(find.Get(), &data));
}

// The removal's system calls for each file, in its order, and nothing else:
// the names listed first, then each file opened as itself with the rights the
// removal asks, its name asked of the object manager, marked and closed.
void DeleteByTheCallsAlone(const std::wstring& folder) {
    using TNtQueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto queryObject = reinterpret_cast<TNtQueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    std::vector<std::wstring> paths;
    WIN32_FIND_DATAW data;
    {
        TUniqueFind find(FindFirstFileExW((L"\\\\?\\" + folder + L"\\*.*").c_str(), FindExInfoBasic, &data,
                                          FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
        if (!find || !queryObject) return;
        do
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                paths.push_back(L"\\\\?\\" + folder + L"\\" + data.cFileName);
        while (FindNextFileW(find.Get(), &data));
    }
    alignas(ULONGLONG) unsigned char name[1024];
    for (const std::wstring& path : paths) {
        const TUniqueFile file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) continue;
        ULONG needed = 0;
        queryObject(file.Get(), 1 /* ObjectNameInformation */, name, sizeof name, &needed);
        FILE_DISPOSITION_INFO disposition = {TRUE};
        SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition);
    }
}

int BenchFiles(const std::wstring& folder, const std::wstring& deleter) {
    const size_t files = FileNames(folder).size();
    std::function<void()> remove;
    if (deleter == L"purgex")
        remove = [&] {
            // As the files step does: the listing, then each file it allows.
            TWindowsSystem system{TWindowsSystemOptions{}};
            for (const TFileMatch& file : system.ListFiles(folder, L"*.*").Files)
                if (!file.Refusal) system.RemoveFile(file.Path);
        };
    else if (deleter == L"large-fetch")
        remove = [&] { DeleteByLargeFetch(folder); };
    else if (deleter == L"calls-alone")
        remove = [&] { DeleteByTheCallsAlone(folder); };
    else
        return 2;
    const double seconds = Seconds(remove);
    std::printf("files\t%zu\t%ls\t%.6f\t%s\n", files, deleter.c_str(), seconds,
                OnlyTheNeighbourIsLeft(folder) ? "yes" : "no");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    std::printf("affinity\t0x%llx\n", static_cast<unsigned long long>(process));
    const std::wstring what = argc > 1 ? argv[1] : L"";
    if (what == L"registry") {
        BenchTrees(argc > 2 ? std::max(1, _wtoi(argv[2])) : 3);
        return 0;
    }
    if (what == L"files" && argc == 4) return BenchFiles(argv[2], argv[3]);
    std::fprintf(stderr, "usage: bench_traces registry [rounds] | files FOLDER purgex|large-fetch|calls-alone\n");
    return 2;
}
