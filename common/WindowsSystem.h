// The machine behind the removal steps: this Windows, through the operations of
// this folder.
#pragma once

#include <windows.h>

#include <set>
#include <string>

#include "common/FileOps.h"
#include "common/ProcessOps.h"
#include "core/RemovalSystem.h"

namespace purgex {

struct TWindowsSystemOptions {
    // How the waits keep the program alive and what ends them early.
    TWaitOptions Wait;
    // A file in use is scheduled for removal at the next restart.
    TInUseFiles InUseFiles = TInUseFiles::Leave;
    // How long an ended process is waited for, so that what follows finds it gone.
    DWORD ProcessEndWaitMs = 0;
};

class TWindowsSystem : public TRemovalSystem {
public:
    explicit TWindowsSystem(TWindowsSystemOptions options) : Options(options) {}

    std::wstring ExpandFolderPlaceholders(const std::wstring& text) override;
    std::wstring RootName(TRootKey root) override;

    std::vector<TProcessEntry> ListProcesses() override;
    TOutcome EndProcess(const TProcessEntry& process) override;

    bool ServiceExists(const std::wstring& serviceName) override;
    bool StopService(const std::wstring& serviceName) override;
    bool Pause(int milliseconds) override;
    bool DeleteService(const std::wstring& serviceName) override;

    TComServerCheck CheckComServer(const std::wstring& dllPath) override;
    TOutcome UnregisterComServer(const std::wstring& dllPath) override;

    std::vector<TRegistryView> MachineViews() override;
    TKeyInfo LookUpValue(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                         const std::wstring& valueName) override;
    TOutcome DeleteValue(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                         const std::wstring& valueName) override;
    TKeyInfo QueryKeyBelow(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                           const std::wstring& subkey) override;
    TOutcome DeleteKeyBelow(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                            const std::wstring& subkey) override;

    std::optional<std::wstring> ReadRecoveryValue(const TRecoveryEntry& entry) override;
    void RestoreRegistryValue(const TRecoveryEntry& entry) override;

    TFileListing ListFiles(const std::wstring& folder, const std::wstring& mask) override;
    TOutcome RemoveFile(const std::wstring& path) override;
    TFolderPresence FolderExists(const std::wstring& path) override;
    TOutcome RemoveFolder(const std::wstring& path) override;
    TOutcome TakeOwnershipToDelete(const std::wstring& path, TTraceKind kind) override;

    TFolderItems ListFolderItems(const std::wstring& folder) override;
    TOutcome RemoveFolderLink(const std::wstring& path) override;
    TShortcutTarget ReadShortcutTarget(const std::wstring& path) override;
    TTaskLookup FindTasks(const std::wstring& path) override;
    TOutcome DeleteTask(const std::wstring& path) override;
    TOutcome DeleteTaskFolder(const std::wstring& path) override;

    // The files this system has scheduled for removal at the next restart, and the
    // folders that go after them.
    const std::set<std::wstring>& ScheduledFiles() const { return Scheduled; }

protected:
    // The key that stands for HKEY_CURRENT_USER, and its name.
    virtual HKEY UserRoot() const { return HKEY_CURRENT_USER; }
    HKEY Root(TRootKey root) const;

private:
    TWindowsSystemOptions Options;
    std::set<std::wstring> Scheduled;
};

}  // namespace purgex
