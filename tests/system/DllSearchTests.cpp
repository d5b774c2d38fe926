// The library search that Purgex limits first thing in its entry: a library
// planted beside the program, which the system's default order finds, is no
// longer found by its name once the search is limited. Wine has
// SetDefaultDllDirectories, so the fallback for systems without it
// (SetDllDirectoryW) is not reached here. The test programs share a folder,
// so the planted library has a name no other program loads.
#include <gtest/gtest.h>

#include <string>

#include "common/DllSearch.h"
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

// A copy of the test library beside this program, gone again with the object.
class TPlantedLibrary {
public:
    TPlantedLibrary() { Planted = CopyFileW(FixturePath(L"PurgexNoExport.dll").c_str(), Path.c_str(), FALSE) != 0; }
    ~TPlantedLibrary() { DeleteFileW(Path.c_str()); }
    TPlantedLibrary(const TPlantedLibrary&) = delete;
    TPlantedLibrary& operator=(const TPlantedLibrary&) = delete;
    const std::wstring Path = Folder(ModulePath(nullptr)) + L"PurgexPlantedOnly.dll";
    bool Planted = false;
};

TEST(DllSearch, ALibraryBesideTheProgramIsNoLongerFoundByItsNameOnceTheSearchIsLimited) {
    TPlantedLibrary planted;
    ASSERT_TRUE(planted.Planted);
    {
        // The planting works: the default order finds it.
        TUniqueModule before(LoadLibraryW(L"PurgexPlantedOnly.dll"));
        ASSERT_TRUE(before);
        EXPECT_EQ(Folded(ModulePath(before.Get())), Folded(planted.Path));
    }

    EXPECT_EQ(RestrictDllSearchToSystemFolder(), TDllSearch::SystemFolderOnly);

    TUniqueModule byName(LoadLibraryW(L"PurgexPlantedOnly.dll"));
    EXPECT_FALSE(byName) << ModulePath(byName.Get());
    // Named with its folder, a library still loads: only the search is limited.
    TUniqueModule byPath(LoadLibraryW(planted.Path.c_str()));
    EXPECT_TRUE(byPath);
}

}  // namespace
}  // namespace purgex::test
