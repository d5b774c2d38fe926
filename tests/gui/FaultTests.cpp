// Faults that Wine produces for real, met by the whole removal with the built-in
// recipe on an installed SearchEye SE: a file of the target's folder held open by
// another process without delete sharing, which is passed over (the file stays
// and so does its folder); read-only files and two copies of the target's
// running program, which the run takes. The run still writes its ten lines,
// and everything else the recipe names goes, and nothing more. And Purgex itself saved under a name that holds
// a value of the recipe's process section: it ends the target, never itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "../fixtures/removal/SearchEyeTraces.h"
#include "MachineSnapshot.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {


// The sleeper fixture, started with an inherited handle of a file that it then
// holds open as long as it lives; ended when the object goes.
class THolder {
public:
    THolder(const std::wstring& path, DWORD share) {
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        TUniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, share, &inherited, OPEN_EXISTING, 0, nullptr));
        if (!file) return;
        TStartOptions options;
        options.InheritHandles = true;
        Process = StartProcess(FixturePath(L"PurgexSleeper.exe"), options).Process;
    }
    ~THolder() { LetGo(); }
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;

    bool Holding() const { return Process && WaitForSingleObject(Process.Get(), 0) == WAIT_TIMEOUT; }
    void LetGo() { EndIfRunning(Process); }

private:
    TUniqueKernelHandle Process;
};

std::string FileBytes(const std::wstring& path) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RunFixture(L"InstallSearchEye.exe"), 0); }
    void TearDown() override { EXPECT_EQ(RunFixture(L"InstallSearchEye.exe", L"/wipe"), 0); }

    // Presses Start and checks the run: its ten lines; every file of the
    // target's folder gone but `staying`, and with them the folder unless
    // something stays; every registry trace of the target gone; and nothing
    // deleted on the drive or in the registry beyond those.
    void RemoveAllBut(TPurgexProcess& purgex, const std::set<std::wstring>& staying) {
        std::set<std::wstring> gone, traces;
        for (const std::wstring& file : Traces.Files)
            if (!staying.count(file)) gone.insert(TMachineSnapshot::FileEntry(file));
        if (staying.empty()) gone.insert(TMachineSnapshot::FileEntry(Traces.Folder));
        for (const auto& list : {Traces.Keys, Traces.DllKeys})
            for (const TRegistryTrace& trace : list)
                if (trace.Root != HKEY_CLASSES_ROOT) traces.insert(TMachineSnapshot::KeyEntry(trace.Root, trace.Key));
        for (const TRegistryTrace& trace : Traces.Values)
            traces.insert(TMachineSnapshot::ValueEntry(trace.Root, trace.Key, trace.Value));
        const TMachineSnapshot before = TMachineSnapshot::Take();
        for (const std::wstring& entry : gone) ASSERT_TRUE(before.Has(entry)) << entry;
        for (const std::wstring& entry : traces) ASSERT_TRUE(before.Has(entry)) << entry;

        EXPECT_EQ(PressStartAndWait(purgex), kTenLines);

        const TMachineSnapshot after = TMachineSnapshot::Take();
        std::set<std::wstring> wrong;
        const std::set<std::wstring> expected = before.Below(traces);
        for (const std::wstring& entry : before.Lost(after))
            if (!gone.count(entry) && !expected.count(entry)) wrong.insert(entry);
        EXPECT_TRUE(wrong.empty()) << "deleted, though it should have stayed:" << Listed(wrong);
        for (const std::wstring& entry : gone) EXPECT_FALSE(after.Has(entry)) << entry;
        for (const std::wstring& entry : traces) EXPECT_FALSE(after.Has(entry)) << entry;
        for (const std::wstring& file : staying) EXPECT_TRUE(FileExists(file)) << file;
        EXPECT_EQ(FileExists(Traces.Folder), !staying.empty());
        for (const TRegistryTrace& trace : Traces.DllKeys) EXPECT_FALSE(RegistryTraceExists(trace)) << trace.Key;
    }

    const TSearchEyeTraces Traces = SearchEyeTraces();
};

TEST_F(Faults, FileHeldOpenWithoutDeleteSharingStaysAndSoDoesItsFolder) {
    const std::wstring held = Traces.Folder + L"\\readme.txt";
    THolder holder(held, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder.Holding());
    TPurgexProcess purgex;
    ASSERT_TRUE(purgex.WaitForMainWindow());
    RemoveAllBut(purgex, {held});
    EXPECT_EQ(FileBytes(held), "SearchEye SE");

    // Once it is let go, the next run takes the file and then the folder.
    holder.LetGo();
    EXPECT_EQ(PressStartAndWait(purgex), kTenLines);
    EXPECT_FALSE(FileExists(held));
    EXPECT_FALSE(FileExists(Traces.Folder));
}

TEST_F(Faults, ReadOnlyFilesGoAndSoDoesTheirFolderWhileAReadOnlyNeighbourStaysReadOnly) {
    const std::wstring locked = Traces.Folder + L"\\readme.txt", hidden = Traces.Folder + L"\\update.sys";
    ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(hidden.c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    const std::wstring neighbour = Traces.NeighbourFiles.front();
    ASSERT_TRUE(SetFileAttributesW(neighbour.c_str(), FILE_ATTRIBUTE_READONLY));
    TPurgexProcess purgex;
    ASSERT_TRUE(purgex.WaitForMainWindow());
    RemoveAllBut(purgex, {});
    EXPECT_NE(GetFileAttributesW(neighbour.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesW(neighbour.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Faults, TwoCopiesOfTheTargetBothEndInOneRunAndTheirFileGoes) {
    // Both copies run the target's own program file from its folder.
    const std::wstring exe = Traces.Folder + L"\\SearchEye SE.exe";
    TSleeper first(Traces.Folder + L"\\", L"SearchEye SE.exe"), second(Traces.Folder + L"\\", L"SearchEye SE.exe");
    ASSERT_TRUE(first.Started() && second.Started());
    TPurgexProcess purgex;
    ASSERT_TRUE(purgex.WaitForMainWindow());
    // The process step ends every match of "searcheye se.exe", so the program
    // file is free by the time the file step comes, and the folder goes too.
    RemoveAllBut(purgex, {});
    EXPECT_TRUE(first.Ended() && second.Ended());
    EXPECT_EQ(first.ExitCode(), 0u);  // what the process step ends a process with
    EXPECT_EQ(second.ExitCode(), 0u);
}

TEST_F(Faults, PurgexSavedUnderANameHoldingAProcessValueEndsTheTargetAndLives) {
    // "remove searcheye se.exe" holds the process value "searcheye se.exe".
    const std::wstring folder = TempFolder() + L"purgex-own-name";
    WipeFolder(folder);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring exe = folder + L"\\Remove SearchEye SE.exe";
    ASSERT_TRUE(CopyFileW(PurgexPath().c_str(), exe.c_str(), FALSE));
    {
        TPurgexProcess purgex(exe);
        ASSERT_TRUE(purgex.WaitForMainWindow());
        // Started after Purgex, the target comes after it in the system's list
        // of processes, which the process step searches in order.
        TSleeper target(Traces.Folder + L"\\", L"SearchEye SE.exe");
        ASSERT_TRUE(target.Started());
        RemoveAllBut(purgex, {});
        EXPECT_EQ(WaitForSingleObject(purgex.Handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "Purgex ended itself";
        EXPECT_TRUE(target.Ended());
        Click(purgex.Control(idBtnClose));
        EXPECT_TRUE(purgex.WaitForExit());
    }
    WipeFolder(folder);
}

}  // namespace
}  // namespace purgex::test
