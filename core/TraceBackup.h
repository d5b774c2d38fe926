// What a removal keeps of each trace before it removes it, so that a restore can
// put the trace back exactly. The steps call it in Remove mode only, each trace
// just before its removal; PurgexCli's backup folder implements it, the steps'
// tests record what is asked.
#pragma once

#include <string>

#include "core/RemovalRules.h"
#include "core/Trace.h"

namespace purgex {

// Every operation answers with what keeping came to:
// - Kept(): the trace as it is now is in the backup; the step goes on to remove it;
// - Absent: nothing is there to keep; the step removes nothing and reports it absent;
// - Failed (or Refused), saying why: the trace stays where it is and the step
//   reports it failed, "cannot back up: <why>".
class TTraceBackup {
public:
    virtual ~TTraceBackup() = default;

    static TOutcome Kept() { return {}; }

    // A value of a key (a Run value): its type and bytes.
    virtual TOutcome KeepValue(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                               const std::wstring& valueName, TTraceKind kind) = 0;
    // The key `subkey` below `keyPath`, as the steps' DeleteKeyBelow names it,
    // with every key below it: every value's type and bytes, each key's security.
    virtual TOutcome KeepKeyTree(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                                 const std::wstring& subkey, TTraceKind kind) = 0;
    // The recovery value's old type and data, or that it did not exist.
    virtual TOutcome KeepRecoveryValue(const TRecoveryEntry& entry) = 0;
    // Any file or folder a step removes, by its full path: content, attributes,
    // times and security (a folder without content).
    virtual TOutcome KeepFile(const std::wstring& path) = 0;
    virtual TOutcome KeepFolder(const std::wstring& path) = 0;
    // A scheduled task's definition, as the scheduler gives it.
    virtual TOutcome KeepTask(const std::wstring& taskPath) = 0;
    // A service's configuration and its key tree.
    virtual TOutcome KeepService(const std::wstring& serviceName) = 0;
    // A library's registration: what the registration keys hold before it takes
    // its registration away (Begin), and after (End), the difference being what
    // a restore writes back. End follows every Begin that was kept, whatever the
    // unregistration came to.
    virtual TOutcome BeginComponent(const std::wstring& dllPath) = 0;
    virtual TOutcome EndComponent(const std::wstring& dllPath) = 0;
};

// The reason a trace stays because it could not be kept.
inline constexpr wchar_t kCannotBackUpReason[] = L"cannot back up: ";

}  // namespace purgex
