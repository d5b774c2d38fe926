// The library search that Purgex limits first thing in its entry: a library
// planted beside the program, which the system's default order finds first,
// is no longer found once the search is limited, and a system library's name
// leads to the system folder. Wine has SetDefaultDllDirectories, so the
// fallback for systems without it (SetDllDirectoryW) is not reached here.
#include <gtest/gtest.h>

#include <string>

#include "DllSearch.h"
#include "MachineSnapshot.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\";
}

// Copies of the test library beside this program, one under a name of its own
// and one under a system library's name; gone again with the object.
class TPlantedLibraries {
public:
    TPlantedLibraries() {
        const std::wstring source = FixturePath(L"PurgexNoExport.dll");
        for (const std::wstring& path : {OwnName, SystemName}) Planted &= CopyFileW(source.c_str(), path.c_str(), FALSE) != 0;
    }
    ~TPlantedLibraries() {
        for (const std::wstring& path : {OwnName, SystemName}) DeleteFileW(path.c_str());
    }
    const std::wstring OwnName = Folder(ModulePath(nullptr)) + L"PurgexPlantedOnly.dll";
    const std::wstring SystemName = Folder(ModulePath(nullptr)) + L"msimg32.dll";
    bool Planted = true;
};

TEST(DllSearch, LibrariesBesideTheProgramAreNoLongerFoundOnceTheSearchIsLimited) {
    TPlantedLibraries planted;
    ASSERT_TRUE(planted.Planted);
    {
        // The planting works: the default order finds it.
        TUniqueModule before(LoadLibraryW(L"PurgexPlantedOnly.dll"));
        ASSERT_TRUE(before);
        EXPECT_EQ(Folded(ModulePath(before.Get())), Folded(planted.OwnName));
    }

    EXPECT_EQ(RestrictDllSearchToSystemFolder(), TDllSearch::SystemFolderOnly);

    TUniqueModule own(LoadLibraryW(L"PurgexPlantedOnly.dll"));
    EXPECT_FALSE(own) << ModulePath(own.Get());
    TUniqueModule system(LoadLibraryW(L"msimg32.dll"));
    ASSERT_TRUE(system);
    EXPECT_EQ(Folded(ModulePath(system.Get())), Folded(SystemFolder() + L"msimg32.dll"));
    // Named with its folder, a library still loads: only the search is limited.
    TUniqueModule named(LoadLibraryW(planted.OwnName.c_str()));
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace purgex::test
