// Purgex started from a folder where someone planted a library. Wine cannot
// show a planted system library's name being taken: it loads its own builtin
// for such a name wherever a file of that name lies, and its builtins' delayed
// imports search the process's first path, whatever the program set. So the
// test asks Purgex's own process, through a thread it starts there, to load the
// planted library by its bare name, as any library of the system would: once
// Purgex has limited its search, the name is not found, while the same library
// named with its folder still loads (the asking works). The common controls
// come from the system's side-by-side store, as the manifest asks; the shell and
// COM are loaded only when first needed, from the system folder, and a run of
// the built-in recipe needs neither.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "MachineSnapshot.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

struct TModule {
    std::wstring Path;  // folded
    BYTE* Base;
};

std::vector<TModule> LoadedModules(DWORD processId) {
    std::vector<TModule> modules;
    TUniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId));
    if (!snapshot) return modules;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot.Get(), &module); more; more = Module32NextW(snapshot.Get(), &module))
        modules.push_back({Folded(module.szExePath), module.modBaseAddr});
    return modules;
}

const TModule* FindModule(const std::vector<TModule>& modules, const std::wstring& name) {
    for (const TModule& module : modules)
        if (module.Path.ends_with(L"\\" + Folded(name))) return &module;
    return nullptr;
}

// LoadLibraryW(`library`) run by a thread of `process`: the module's handle, 0
// when the load failed; -1 when the thread could not be run.
int64_t LoadLibraryIn(HANDLE process, const std::wstring& library) {
    const SIZE_T bytes = (library.size() + 1) * sizeof(wchar_t);
    void* text = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!text || !WriteProcessMemory(process, text, library.c_str(), bytes, nullptr)) return -1;
    // kernel32 lies at the same address in every 32-bit process of the prefix
    // (the test checks it).
    auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    TUniqueKernelHandle thread(CreateRemoteThread(process, nullptr, 0, start, text, 0, nullptr));
    DWORD result = 0;
    const bool ran = thread && WaitForSingleObject(thread.Get(), 10000) == WAIT_OBJECT_0 &&
                     GetExitCodeThread(thread.Get(), &result);
    VirtualFreeEx(process, text, 0, MEM_RELEASE);
    return ran ? int64_t{result} : -1;
}

size_t CountLines(const std::string& text, const std::string& start) {
    size_t count = 0;
    for (size_t at = 0; (at = text.find(start, at)) != std::string::npos; at += start.size())
        if (at == 0 || text[at - 1] == '\n') ++count;
    return count;
}

TEST(DllSearch, ALibraryPlantedBesidePurgexIsNotFoundByItsName) {
    const std::wstring folder = TempFolder() + L"purgex-dll-search";
    WipeFolder(folder);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring exe = folder + L"\\Purgex.exe", log = folder + L"\\loads.log",
                       planted = folder + L"\\PurgexPlanted.dll";
    ASSERT_TRUE(CopyFileW(PurgexPath().c_str(), exe.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(FixturePath(L"PurgexNoExport.dll").c_str(), planted.c_str(), FALSE));

    {
        TPurgexProcess purgex(exe, {L"PURGEX_COM_LOG=" + log});
        ASSERT_TRUE(purgex.WaitForMainWindow());
        const std::vector<TModule> modules = LoadedModules(purgex.Id());
        const TModule* kernel = FindModule(modules, L"kernel32.dll");
        ASSERT_TRUE(kernel);
        ASSERT_EQ(kernel->Base, reinterpret_cast<BYTE*>(GetModuleHandleW(L"kernel32.dll")));
        const TModule* controls = FindModule(modules, L"comctl32.dll");
        ASSERT_TRUE(controls);
        EXPECT_NE(controls->Path.find(L"\\WINSXS\\"), std::wstring::npos) << controls->Path;
        // The shell is not imported: nothing has loaded it by the time the
        // window shows. (COM cannot be shown so: Wine's own libraries load it.)
        EXPECT_FALSE(FindModule(modules, L"shell32.dll"));

        EXPECT_EQ(LoadLibraryIn(purgex.Handle(), L"PurgexPlanted.dll"), 0);
        EXPECT_GT(LoadLibraryIn(purgex.Handle(), planted), 0);

        // The window still does its work, and closes.
        EXPECT_EQ(PressStartAndWait(purgex), kTenLines);
        // The built-in recipe's placeholders are the machine's folders, which
        // come without the shell: the run has not loaded it either. (A user's
        // folder loads it, from the system folder: system.ConsoleLibrariesTests.)
        EXPECT_FALSE(FindModule(LoadedModules(purgex.Id()), L"shell32.dll"));
        Click(purgex.Control(idBtnClose));
        EXPECT_TRUE(purgex.WaitForExit());
    }
    std::string loads;
    ReadFileBytes(log, loads);
    EXPECT_EQ(CountLines(loads, "load\t"), 1u) << loads;
    WipeFolder(folder);
}

}  // namespace
}  // namespace purgex::test
