// A machine and a front end for the steps' tests: the system records every
// operation with the texts it was given and answers from a small model of a
// machine; the host reads its sections from a recipe text and records the log
// lines and the traces.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/RemovalRun.h"
#include "TestDecoder.h"

namespace purgex::test {

using Lines = std::vector<std::wstring>;

// Gives an outcome as one string for comparison, with the reason in brackets only if there is one.
inline std::wstring Text(const TOutcome& outcome) {
    std::wstring text(TraceOutcomeId(outcome.Outcome));
    if (!outcome.Reason.empty()) text += L" (" + outcome.Reason + L")";
    return text;
}

// The wildcards of a listing: * any run, ? any one character, a to z folded.
inline bool MatchesMask(std::wstring_view name, std::wstring_view mask) {
    // Has to come first, as front() needs a mask that isn't empty. A used-up mask matches only a
    // used-up name.
    if (mask.empty()) return name.empty();
    // The star first tries to stand for nothing, then takes one character and stays in the mask.
    // For "ab.tmp" and "*.tmp" it takes a and b, after which ".tmp" matches ".tmp". Each call
    // shortens the name or the mask, so the recursion ends. The dot in "*.*" is an ordinary
    // character, so a name without a dot doesn't match.
    if (mask.front() == L'*')
        return MatchesMask(name, mask.substr(1)) || (!name.empty() && MatchesMask(name.substr(1), mask));
    // Only a star can match an empty rest of the name; "?" needs a character, and front() below
    // does too.
    if (name.empty()) return false;
    auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
    return (mask.front() == L'?' || upper(mask.front()) == upper(name.front())) &&
           MatchesMask(name.substr(1), mask.substr(1));
}

class TRecordingSystem : public TRemovalSystem {
public:
    // One line per recorded operation in the order of the calls, so a test can check the sequence
    // as well as the texts.
    Lines Calls;

    std::vector<TProcessEntry> Processes;
    std::set<std::uint32_t> Unkillable;
    // Ending a process of this name has its partner start it anew, this many times.
    std::map<std::wstring, int> Restarts;
    std::uint32_t NextProcessId = 100;
    std::set<std::wstring> Services;
    std::set<std::wstring> FailStop, FailDelete;
    bool PauseCutShort = false;
    std::map<std::wstring, TComServerCheck> Components;
    bool UnregisterRaises = false;
    // Keys by full name ("HKEY_CURRENT_USER\Software\X"); values as "key|name".
    // With two machine views (Views), Keys and Values hold the 32-bit view and
    // Keys64 and Values64 the 64-bit view of HKEY_LOCAL_MACHINE; a machine key in
    // Shared (or below one) is the one key both views see, kept in Keys.
    std::vector<TRegistryView> Views = {TRegistryView::Default};
    std::set<std::wstring> Keys, Keys64, Shared;
    std::map<std::wstring, std::wstring> Values, Values64;
    // Keys that cannot be opened, with the system's reason; a 64-bit view's key
    // is written "64|HKEY_LOCAL_MACHINE\...". What lies below one cannot be
    // reached either.
    std::map<std::wstring, std::wstring> Denied;
    // Folders with the names of their files; a refused folder is a link.
    std::map<std::wstring, std::vector<std::wstring>> Folders;
    std::set<std::wstring> LinkedFolders;
    std::set<std::wstring> FilesInUse;
    // Folders the system cannot list or look at (access denied), and files and
    // folders whose security keeps this program out until it takes them over.
    std::set<std::wstring> UnreadableFolders;
    std::set<std::wstring> DeniedItems;
    bool TakeOwnershipFails = false;
    bool RecoveryFails = false;
    // Per-user placeholders whose folder may not be used, with the reason.
    std::map<std::wstring, std::wstring> RefusedFolders;
    // Operations that raise where they would answer: one whose call, as Calls
    // records it, begins with one of these texts is recorded and then throws.
    std::vector<std::wstring> Raising;

    std::wstring ExpandFolderPlaceholders(const std::wstring& text) override {
        Record(L"expand " + text);
        std::wstring result = text;
        for (auto [placeholder, folder] : {std::pair{L"%PROGRAM_FILES%", L"C:\\PF"}, {L"%TEMP%", L"C:\\Temp"},
                                          {L"%APPDATA%", L"C:\\Users\\u\\AppData"}})
            for (size_t at; (at = result.find(placeholder)) != std::wstring::npos;)
                result.replace(at, std::wstring_view(placeholder).size(), folder);
        return result;
    }
    std::wstring RootName(TRootKey root) override { return std::wstring(RootKeyName(root)); }
    std::optional<std::wstring> FolderRefusal(const std::wstring& text) override {
        for (const auto& [placeholder, why] : RefusedFolders)
            if (text.find(placeholder) != std::wstring::npos) return why;
        return std::nullopt;
    }

    std::vector<TProcessEntry> ListProcesses() override {
        Record(L"list processes");
        return Processes;
    }
    TOutcome EndProcess(const TProcessEntry& process) override {
        Record(L"end " + process.ExeName + L" " + std::to_wstring(process.Id));
        if (Unkillable.count(process.Id)) return TOutcome::Failed(L"Access denied");
        if (!std::erase_if(Processes, [&](const TProcessEntry& p) { return p.Id == process.Id; }))
            return TOutcome::Absent();
        if (auto restart = Restarts.find(process.ExeName); restart != Restarts.end() && restart->second > 0) {
            --restart->second;
            Processes.push_back({NextProcessId++, process.ExeName});
        }
        return TOutcome::Removed();
    }

    bool ServiceExists(const std::wstring& name) override { return Services.count(name) > 0; }
    bool StopService(const std::wstring& name) override {
        Record(L"stop " + name);
        return !FailStop.count(name);
    }
    bool Pause(int milliseconds) override {
        Record(L"pause " + std::to_wstring(milliseconds));
        return !PauseCutShort;
    }
    bool DeleteService(const std::wstring& name) override {
        Record(L"delete " + name);
        if (FailDelete.count(name)) return false;
        Services.erase(name);
        return true;
    }

    TComServerCheck CheckComServer(const std::wstring& path) override {
        auto found = Components.find(path);
        return found == Components.end() ? TComServerCheck::Missing : found->second;
    }
    TOutcome UnregisterComServer(const std::wstring& path) override {
        Record(L"unregister " + path);
        if (UnregisterRaises) throw std::bad_alloc();
        Components.erase(path);
        return TOutcome::Removed();
    }

    std::vector<TRegistryView> MachineViews() override { return Views; }

    TKeyInfo LookUpValue(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                         const std::wstring& name) override {
        const std::wstring key = KeyTraceName(RootName(root), keyPath, L"");
        TKeyInfo info;
        if (std::optional<std::wstring> denied = DeniedOnTheWay(root, view, key)) {
            info.Failure = denied;
            return info;
        }
        info.Exists = ValuesIn(root, view, key).count(key + L"|" + name) > 0;
        if (KeysIn(root, view, key).count(key)) info.Identity = IdentityOf(root, view, key);
        return info;
    }
    TOutcome DeleteValue(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                         const std::wstring& name) override {
        const std::wstring key = KeyTraceName(RootName(root), keyPath, L"");
        Record(L"delete value " + key + L" | " + name + ViewText(view));
        if (std::optional<std::wstring> denied = DeniedOnTheWay(root, view, key)) return TOutcome::Failed(*denied);
        return ValuesIn(root, view, key).erase(key + L"|" + name) ? TOutcome::Removed() : TOutcome::Absent();
    }
    TKeyInfo QueryKeyBelow(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                           const std::wstring& subkey) override {
        Record(L"query key " + RootName(root) + L" | " + keyPath + L" | " + subkey + ViewText(view));
        const std::wstring full = KeyTraceName(RootName(root), keyPath, subkey);
        TKeyInfo info;
        if (std::optional<std::wstring> denied = DeniedOnTheWay(root, view, full)) {
            info.Failure = denied;
            return info;
        }
        const std::set<std::wstring>& keys = KeysIn(root, view, full);
        info.Exists = keys.count(full) > 0;
        if (info.Exists) info.Identity = IdentityOf(root, view, full);
        for (const std::wstring& key : keys)
            if (key.starts_with(full + L"\\")) ++info.SubkeyCount;
        for (const auto& [value, data] : ValuesIn(root, view, full))
            if (value.starts_with(full + L"|") || value.starts_with(full + L"\\")) ++info.ValueCount;
        return info;
    }
    TOutcome DeleteKeyBelow(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                            const std::wstring& subkey) override {
        Record(L"delete key " + RootName(root) + L" | " + keyPath + L" | " + subkey + ViewText(view));
        const std::wstring parent = KeyTraceName(RootName(root), keyPath, L"");
        const std::wstring full = KeyTraceName(RootName(root), keyPath, subkey);
        if (std::optional<std::wstring> denied = DeniedOnTheWay(root, view, full)) return TOutcome::Failed(*denied);
        std::set<std::wstring>& keys = KeysIn(root, view, full);
        if (parent != RootName(root) && !KeysIn(root, view, parent).count(parent)) return TOutcome::Absent();
        if (!keys.count(full)) return TOutcome::Absent();
        std::erase_if(keys, [&](const std::wstring& key) { return key == full || key.starts_with(full + L"\\"); });
        return TOutcome::Removed();
    }

    std::optional<std::wstring> ReadRecoveryValue(const TRecoveryEntry& entry) override {
        auto found = Values.find(KeyTraceName(RootName(entry.Root), entry.KeyPath, L"") + L"|" + entry.ValueName);
        if (found == Values.end()) return std::nullopt;
        return found->second;
    }
    void RestoreRegistryValue(const TRecoveryEntry& entry) override {
        const std::wstring key = KeyTraceName(RootName(entry.Root), entry.KeyPath, L"");
        Record(L"restore " + key + L" | " + entry.ValueName + L" = " + entry.Data);
        if (RecoveryFails) throw std::runtime_error("cannot write");
        if (entry.WritesValue) Values[key + L"|" + entry.ValueName] = entry.Data;
    }

    TFileListing ListFiles(const std::wstring& folder, const std::wstring& mask) override {
        Record(L"list " + folder + L" | " + mask);
        TFileListing listing;
        if (LinkedFolders.count(folder)) {
            listing.Refusal = L"a link";
            return listing;
        }
        if (UnreadableFolders.count(folder)) {
            listing.Failure = L"Access is denied.";
            return listing;
        }
        auto found = Folders.find(folder);
        if (found == Folders.end()) return listing;
        for (const std::wstring& name : found->second)
            if (MatchesMask(name, mask)) listing.Files.push_back({folder + L"\\" + name, 0x20, {}});
        return listing;
    }
    TOutcome RemoveFile(const std::wstring& path) override {
        Record(L"remove file " + path);
        if (DeniedItems.count(path)) return TOutcome::Failed(L"Access is denied.", kAccessDeniedError);
        if (FilesInUse.count(path)) return TOutcome::Scheduled();
        const size_t slash = path.rfind(L'\\');
        auto found = Folders.find(path.substr(0, slash));
        if (found == Folders.end()) return TOutcome::Absent();
        return std::erase(found->second, path.substr(slash + 1)) ? TOutcome::Removed() : TOutcome::Absent();
    }
    TFolderPresence FolderExists(const std::wstring& path) override {
        if (UnreadableFolders.count(path)) return {false, L"Access is denied."};
        return {Folders.count(path) > 0, {}};
    }
    TOutcome RemoveFolder(const std::wstring& path) override {
        Record(L"remove folder " + path);
        if (DeniedItems.count(path)) return TOutcome::Failed(L"Access is denied.", kAccessDeniedError);
        auto found = Folders.find(path);
        if (found == Folders.end()) return TOutcome::Absent();
        const bool holdsFolder = std::any_of(Folders.begin(), Folders.end(), [&](const auto& folder) {
            return folder.first.starts_with(path + L"\\");
        }) || std::any_of(LinkedFolders.begin(), LinkedFolders.end(), [&](const std::wstring& link) {
            return link.starts_with(path + L"\\");
        });
        if (!found->second.empty() || holdsFolder) return TOutcome::Failed(L"The directory is not empty.");
        Folders.erase(found);
        return TOutcome::Removed();
    }
    TOutcome TakeOwnershipToDelete(const std::wstring& path, TTraceKind kind) override {
        Record(L"take over " + std::wstring(TraceKindId(kind)) + L" " + path);
        if (TakeOwnershipFails) return TOutcome::Failed(L"A required privilege is not held by the client.");
        DeniedItems.erase(path);
        return TOutcome::Removed();
    }

    // The folders and files of Folders, and the links of LinkedFolders, directly in
    // `folder`; a link is listed with the attributes of a folder link.
    TFolderItems ListFolderItems(const std::wstring& folder) override {
        Record(L"list items " + folder);
        TFolderItems listing;
        if (LinkedFolders.count(folder)) {
            listing.Refusal = L"a link";
            return listing;
        }
        if (UnreadableFolders.count(folder)) {
            listing.Failure = L"Access is denied.";
            return listing;
        }
        auto found = Folders.find(folder);
        if (found == Folders.end()) return listing;
        listing.Exists = true;
        auto directlyIn = [&](const std::wstring& path) {
            return path.starts_with(folder + L"\\") && path.find(L'\\', folder.size() + 1) == std::wstring::npos;
        };
        for (const auto& [path, files] : Folders)
            if (directlyIn(path)) listing.Items.push_back({path.substr(folder.size() + 1), 0x10});
        for (const std::wstring& link : LinkedFolders)
            if (directlyIn(link)) listing.Items.push_back({link.substr(folder.size() + 1), 0x410});
        for (const std::wstring& name : found->second)
            listing.Items.push_back({name, FileLinks.count(folder + L"\\" + name) ? 0x420u : 0x20u});
        return listing;
    }
    TOutcome RemoveFolderLink(const std::wstring& path) override {
        Record(L"remove link " + path);
        if (LinksStay) return TOutcome::Refused(L"opens only what it points to");
        return LinkedFolders.erase(path) ? TOutcome::Removed() : TOutcome::Absent();
    }
    TShortcutTarget ReadShortcutTarget(const std::wstring& path) override {
        Record(L"read shortcut " + path);
        if (DeniedItems.count(path)) return {{}, L"Access is denied.", true};
        auto found = Shortcuts.find(path);
        if (found == Shortcuts.end()) return {{}, L"not a shortcut"};
        return {found->second, {}};
    }
    TTaskLookup FindTasks(const std::wstring& path) override {
        Record(L"find tasks " + path);
        TTaskLookup lookup;
        if (SchedulerFails) {
            lookup.Failure = L"Access is denied.";
            return lookup;
        }
        if (path.ends_with(L'\\')) {
            const std::wstring folder = path.substr(0, path.size() - 1);
            lookup.FolderExists = TaskFolders.count(folder) > 0;
            for (const auto& [task, programs] : Tasks)
                if (task.starts_with(path) && task.find(L'\\', path.size()) == std::wstring::npos)
                    lookup.Tasks.push_back({task, programs});
        } else if (auto found = Tasks.find(path); found != Tasks.end()) {
            lookup.Tasks.push_back({found->first, found->second});
        }
        return lookup;
    }
    TOutcome DeleteTask(const std::wstring& path) override {
        Record(L"delete task " + path);
        return Tasks.erase(path) ? TOutcome::Removed() : TOutcome::Absent();
    }
    TOutcome DeleteTaskFolder(const std::wstring& path) override {
        Record(L"delete task folder " + path);
        for (const auto& [task, programs] : Tasks)
            if (task.starts_with(path)) return TOutcome::Failed(L"The directory is not empty.");
        return TaskFolders.erase(path.substr(0, path.size() - 1)) ? TOutcome::Removed() : TOutcome::Absent();
    }

    // Links among the files of Folders (by full path), listed as file links.
    std::set<std::wstring> FileLinks;
    // Folder links that stay: the system opens only what they point to.
    bool LinksStay = false;
    // Shortcuts by full path, with their targets (as written and expanded, and
    // as the shell kept it); a file of Folders that is not here cannot be read
    // as a shortcut.
    std::map<std::wstring, std::vector<std::wstring>> Shortcuts;
    // Scheduled tasks by path ("\\Folder\\Name") with their programs, and task
    // folders ("\\Folder").
    std::map<std::wstring, std::vector<std::wstring>> Tasks;
    std::set<std::wstring> TaskFolders;
    bool SchedulerFails = false;

private:
    void Record(std::wstring call) {
        Calls.push_back(call);
        for (const std::wstring& raising : Raising)
            if (call.starts_with(raising)) throw std::runtime_error("raised by the test");
    }
    bool In64BitView(TRootKey root, TRegistryView view, const std::wstring& full) const {
        if (root != TRootKey::LocalMachine || view != TRegistryView::Bits64) return false;
        return std::none_of(Shared.begin(), Shared.end(), [&](const std::wstring& shared) {
            return full == shared || full.starts_with(shared + L"\\");
        });
    }
    std::set<std::wstring>& KeysIn(TRootKey root, TRegistryView view, const std::wstring& full) {
        return In64BitView(root, view, full) ? Keys64 : Keys;
    }
    std::map<std::wstring, std::wstring>& ValuesIn(TRootKey root, TRegistryView view, const std::wstring& full) {
        return In64BitView(root, view, full) ? Values64 : Values;
    }
    std::wstring IdentityOf(TRootKey root, TRegistryView view, const std::wstring& full) const {
        return (In64BitView(root, view, full) ? L"64|" : L"") + full;
    }
    // The reason of the first denied key on the way to `full`, itself included.
    std::optional<std::wstring> DeniedOnTheWay(TRootKey root, TRegistryView view, const std::wstring& full) const {
        const std::wstring name = IdentityOf(root, view, full);
        for (const auto& [key, reason] : Denied)
            if (name == key || name.starts_with(key + L"\\")) return reason;
        return std::nullopt;
    }
    static std::wstring ViewText(TRegistryView view) {
        return view == TRegistryView::Bits32 ? L" (32)" : view == TRegistryView::Bits64 ? L" (64)" : L"";
    }
};

// A backup that records what each trace's keeping asks for into the calls of
// the system it stands beside, so that a test sees it in order with the
// removals. A call that begins with one of Failing's texts cannot be kept.
class TRecordingBackup : public TTraceBackup {
public:
    explicit TRecordingBackup(TRecordingSystem& system) : System(system) {}
    std::vector<std::wstring> Failing;

    TOutcome KeepValue(TRootKey root, TRegistryView view, const std::wstring& keyPath, const std::wstring& name,
                       TTraceKind kind) override {
        return Keep(L"keep " + std::wstring(TraceKindId(kind)) + L" " + KeyTraceName(RootKeyName(root), keyPath, L"") +
                    L" | " + name + ViewText(view));
    }
    TOutcome KeepKeyTree(TRootKey root, TRegistryView view, const std::wstring& keyPath, const std::wstring& subkey,
                         TTraceKind kind) override {
        return Keep(L"keep " + std::wstring(TraceKindId(kind)) + L" " + std::wstring(RootKeyName(root)) + L" | " +
                    keyPath + L" | " + subkey + ViewText(view));
    }
    TOutcome KeepRecoveryValue(const TRecoveryEntry& entry) override {
        return Keep(L"keep recovery " + KeyTraceName(RootKeyName(entry.Root), entry.KeyPath, L"") + L" | " +
                    entry.ValueName);
    }
    TOutcome KeepFile(const std::wstring& path) override { return Keep(L"keep file " + path); }
    TOutcome KeepFolder(const std::wstring& path) override { return Keep(L"keep folder " + path); }
    TOutcome KeepTask(const std::wstring& path) override { return Keep(L"keep task " + path); }
    TOutcome KeepService(const std::wstring& name) override { return Keep(L"keep service " + name); }
    TOutcome BeginComponent(const std::wstring& path) override { return Keep(L"begin component " + path); }
    TOutcome EndComponent(const std::wstring& path) override { return Keep(L"end component " + path); }

private:
    TOutcome Keep(std::wstring call) {
        System.Calls.push_back(call);
        for (const std::wstring& failing : Failing)
            if (call.starts_with(failing)) return TOutcome::Failed(L"the disk is full", 112);
        return Kept();
    }
    static std::wstring ViewText(TRegistryView view) {
        return view == TRegistryView::Bits32 ? L" (32)" : view == TRegistryView::Bits64 ? L" (64)" : L"";
    }
    TRecordingSystem& System;
};

// Reads its sections from a recipe text (UTF-8 source, read as code page 949
// bytes, as the program reads its working copy) and records what it is told.
class TRecordingHost : public TRemovalHost {
public:
    explicit TRecordingHost(std::wstring recipe = L"") : Recipe(ToCp949(recipe)) {}

    // Starts with a line in it, so a run that doesn't call ClearStatus first shows up in the
    // comparison.
    Lines Log = {L"left over from an earlier run"};
    std::vector<TTrace> Traces;
    Lines ComServerFailures;
    // What Stopping answers; a test may set it in the middle of a run.
    bool StopRequested = false;
    bool NoRecipe = false;
    // Run once per section read, after the read: a test's way of acting in mid-run.
    std::function<void(std::wstring_view section)> OnRead;

    void ClearStatus() override { Log.clear(); }
    void AddStatus(std::wstring_view line) override { Log.emplace_back(line); }
    bool Stopping() const override { return StopRequested; }
    void ReadSection(std::wstring_view section, TEntryList& list) override {
        // Thrown before the list is touched, so the list keeps its content and OnRead isn't
        // called.
        if (NoRecipe) throw std::runtime_error("No removal recipe is open");
        ReadSectionValues(Recipe, section, Cp949Decoder(), list);
        if (OnRead) OnRead(section);
    }
    void ReportComServerFailure(const std::wstring& path) override { ComServerFailures.push_back(path); }
    void ReportTrace(const TTrace& trace) override { Traces.push_back(trace); }

    // Each trace as "kind name [value] (view) present|absent outcome (reason)".
    Lines TraceLines() const {
        Lines lines;
        for (const TTrace& trace : Traces) {
            std::wstring line = std::wstring(TraceKindId(trace.Kind)) + L" " + trace.Name;
            if (!trace.Value.empty()) line += L" [" + trace.Value + L"]";
            if (trace.View) line += L" (" + std::to_wstring(*trace.View) + L")";
            line += trace.Present ? L" present" : L" absent";
            // An absent trace says so once.
            if (trace.Outcome != TTraceOutcome::None && !(trace.Outcome == TTraceOutcome::Absent && !trace.Present))
                line += L" " + std::wstring(TraceOutcomeId(trace.Outcome));
            if (!trace.Reason.empty()) line += L" (" + trace.Reason + L")";
            lines.push_back(line);
        }
        return lines;
    }

private:
    // Code page 949 bytes, converted once in the constructor; each ReadSection parses them afresh.
    std::string Recipe;
};

}  // namespace purgex::test
