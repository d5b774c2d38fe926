#include "common/WindowsSystem.h"

#include "common/CommandRunner.h"
#include "common/CommonUnit.h"
#include "common/RegistryOps.h"
#include "common/Shortcuts.h"
#include "common/TaskScheduler.h"
#include "common/TreeOps.h"
#include "core/SectionRules.h"
#include "core/TextRules.h"

namespace purgex {

std::wstring TWindowsSystem::ExpandFolderPlaceholders(const std::wstring& text) {
    // The qualified name picks the free function; unqualified, the call would find this member
    // again and recurse without end.
    return purgex::ExpandFolderPlaceholders(text);
}

std::wstring TWindowsSystem::RootName(TRootKey root) { return std::wstring(RootKeyName(root)); }

HKEY TWindowsSystem::Root(TRootKey root) const {
    // CurrentUser alone goes through the virtual UserRoot, so TUserSystem changes the value and
    // key calls below without overriding them.
    return root == TRootKey::CurrentUser ? UserRoot() : RootKeyHandle(root);
}

std::vector<TProcessEntry> TWindowsSystem::ListProcesses() { return ListRunningProcesses(); }

TOutcome TWindowsSystem::EndProcess(const TProcessEntry& process) {
    return EndProcessById(process.Id, Options.ProcessEndWaitMs, Options.Wait);
}

bool TWindowsSystem::ServiceExists(const std::wstring& serviceName) { return ServiceInstalled(serviceName); }

bool TWindowsSystem::StopService(const std::wstring& serviceName) {
    return purgex::StopService(serviceName, Options.Wait);
}

bool TWindowsSystem::Pause(int milliseconds) { return DelayWithMessages(nullptr, milliseconds, Options.Wait); }

bool TWindowsSystem::DeleteService(const std::wstring& serviceName) {
    return purgex::DeleteService(serviceName, Options.Wait);
}

TComServerCheck TWindowsSystem::CheckComServer(const std::wstring& dllPath) {
    const DWORD attributes = GetFileAttributesW(dllPath.c_str());
    // A folder of that name counts as missing, and so does a path whose attributes cannot be read,
    // for instance because access is denied.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return TComServerCheck::Missing;
    return IsComServerFile(dllPath) ? TComServerCheck::ComServer : TComServerCheck::NotComServer;
}

TOutcome TWindowsSystem::UnregisterComServer(const std::wstring& dllPath) {
    const std::optional<unsigned long> exitCode = RegisterServerDll(dllPath, false, Options.Wait);
    if (!exitCode) {
        // A missing exit code has two causes, and the stop state is what tells them apart here.
        if (Options.Wait.Stopped()) return TOutcome::Failed(L"the run was stopped before regsvr32 ended");
        return TOutcome::Failed(L"regsvr32 could not be started");
    }
    if (*exitCode != 0) return TOutcome::Failed(L"regsvr32 ended with exit code " + DecimalText(*exitCode));
    return TOutcome::Removed();
}

std::vector<TRegistryView> TWindowsSystem::MachineViews() {
    static const std::vector<TRegistryView> views = MachineRegistryViews();
    return views;
}

TKeyInfo TWindowsSystem::LookUpValue(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                                     const std::wstring& valueName) {
    return LookUpRegistryValue(Root(root), keyPath, valueName, ViewFlag(view));
}

TOutcome TWindowsSystem::DeleteValue(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                                     const std::wstring& valueName) {
    return DeleteRegistryValue(Root(root), keyPath, valueName, ViewFlag(view));
}

TKeyInfo TWindowsSystem::QueryKeyBelow(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                                       const std::wstring& subkey) {
    return purgex::QueryKeyBelow(Root(root), keyPath, subkey, ViewFlag(view));
}

TOutcome TWindowsSystem::DeleteKeyBelow(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                                        const std::wstring& subkey) {
    return purgex::DeleteKeyBelow(Root(root), keyPath, subkey, ViewFlag(view));
}

std::optional<std::wstring> TWindowsSystem::ReadRecoveryValue(const TRecoveryEntry& entry) {
    return purgex::ReadRecoveryValue(entry, UserRoot());
}

void TWindowsSystem::RestoreRegistryValue(const TRecoveryEntry& entry) {
    purgex::RestoreRegistryValue(entry, UserRoot());
}

TFileListing TWindowsSystem::ListFiles(const std::wstring& folder, const std::wstring& mask) {
    return ListMatchingFiles(folder, mask);
}

TOutcome TWindowsSystem::RemoveFile(const std::wstring& path) {
    TOutcome outcome = RemoveFileOutcome(path, Options.InUseFiles);
    // Files already gone or left in place stay out of the set, since RemoveFolder hands it on to
    // decide whether a folder can wait for the restart.
    if (outcome.Is(TTraceOutcome::Scheduled)) Scheduled.insert(path);
    return outcome;
}

TFolderPresence TWindowsSystem::FolderExists(const std::wstring& path) { return purgex::FolderExists(path); }

TOutcome TWindowsSystem::TakeOwnershipToDelete(const std::wstring& path, TTraceKind kind) {
    return purgex::TakeOwnershipToDelete(path, kind == TTraceKind::Folder);
}

TOutcome TWindowsSystem::RemoveFolder(const std::wstring& path) {
    TOutcome outcome = RemoveFolderOutcome(path);
    // A folder that stays only because its files go at the next restart goes then too.
    if (Options.InUseFiles == TInUseFiles::ScheduleAtRestart && outcome.Is(TTraceOutcome::Failed))
        if (std::optional<TOutcome> scheduled = ScheduleFolderAfterItsFiles(path, Scheduled)) {
            // The folder joins the set as well, so that a parent removed later finds it there:
            // C:\A\B has to come before C:\A.
            Scheduled.insert(path);
            return *scheduled;
        }
    // Without a schedule the first outcome goes back unchanged, a failure included.
    return outcome;
}

TFolderItems TWindowsSystem::ListFolderItems(const std::wstring& folder) {
    return ListFolderItemsOf(folder, kTreeItemLimit);
}

TOutcome TWindowsSystem::RemoveFolderLink(const std::wstring& path) { return RemoveFolderLinkOutcome(path); }

TShortcutTarget TWindowsSystem::ReadShortcutTarget(const std::wstring& path) { return ReadShortcutFile(path); }

TTaskLookup TWindowsSystem::FindTasks(const std::wstring& path) { return FindScheduledTasks(path); }

TOutcome TWindowsSystem::DeleteTask(const std::wstring& path) { return DeleteScheduledTask(path); }

TOutcome TWindowsSystem::DeleteTaskFolder(const std::wstring& path) { return DeleteScheduledTaskFolder(path); }

}  // namespace purgex
