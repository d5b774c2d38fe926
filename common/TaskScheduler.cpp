/*
 * Finds, deletes, reads and registers scheduled tasks through COM. Each public function builds its
 * own TScheduler, which connects to the 2.0 service or else falls back to the 1.0 interface, and
 * gives up with its Failure text when neither is ready. A path is then split into folder and task
 * name, the folder is opened, and the task is looked up in it. An HRESULT that means "not found"
 * becomes an empty lookup or Absent, while other errors carry their text to the caller. Reading
 * and registering a definition need the 2.0 service.
 */
#include "common/TaskScheduler.h"

// The scheduler's interface and class ids are defined here (chosen once by the
// linker), not taken from its import library, which would import taskschd.dll.
#include <initguid.h>
#include <mstask.h>
#include <taskschd.h>

#include "common/ComLibrary.h"

namespace purgex {

namespace {

// The folder a task's path lies in and its name there: "\A\B" is "\A" and
// "B", "\B" is "\" and "B".
std::pair<std::wstring, std::wstring> SplitTaskPath(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    // A path with no backslash is taken as a task's name in the root folder.
    if (slash == std::wstring::npos) return {L"\\", path};
    return {slash == 0 ? std::wstring(L"\\") : path.substr(0, slash), path.substr(slash + 1)};
}

// The scheduler may name either error for a missing task or a missing folder, so both count as
// absence. Any other failing code has to stay a failure, or a task that could not be reached would
// be reported as gone.
bool IsNotFound(HRESULT result) {
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// An argument left out, as the scheduler's optional VARIANT parameters expect it. Nothing is
// allocated, so the result needs no VariantClear.
VARIANT Empty() {
    VARIANT empty;
    empty.vt = VT_EMPTY;
    empty.llVal = 0;
    return empty;
}

// The scheduler's 2.0 interface, connected to this machine; or, where the
// system has none, its 1.0 interface.
struct TScheduler {
    // Declared first and so destroyed last: the interface pointers below are released while this
    // scope still stands.
    TComScope Com;
    // At most one of Service and Legacy is set once the constructor is done; callers choose their
    // branch by testing them.
    TComPtr<ITaskService> Service;
    TComPtr<ITaskScheduler> Legacy;
    // Filled when neither interface could be had; callers pass it on as their own failure.
    std::wstring Failure;

    explicit TScheduler(TTaskInterface use = TTaskInterface::Newest) {
        if (!Com) {
            Failure = Com.Failure();
            return;
        }
        const TComFunctions& com = ComFunctions();
        // For Version1 the 2.0 class is not even tried: the result is preset to a failure, so
        // control falls through to the 1.0 interface below.
        HRESULT result = use == TTaskInterface::Newest
                             ? com.CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_ITaskService, Service.PutVoid())
                             : REGDB_E_CLASSNOTREG;
        if (SUCCEEDED(result)) {
            const VARIANT none = Empty();
            // Four empty arguments mean this computer and the caller's own account. The other
            // methods of ITaskService work only after Connect.
            result = Service->Connect(none, none, none, none);
            if (FAILED(result)) {
                // A 2.0 service that exists but does not answer is an error, not a reason to try
                // 1.0. The reset makes Ready() false, so that no caller uses an unconnected
                // service.
                Service.Reset();
                Failure = L"the Task Scheduler cannot be reached: " + ComErrorText(result);
            }
            return;
        }
        result = com.CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                      Legacy.PutVoid());
        if (FAILED(result)) Failure = L"the Task Scheduler cannot be reached: " + ComErrorText(result);
    }
    bool Ready() const { return Service || Legacy; }

    // The folder of 2.0; not found is a null folder and S_OK... as the result says.
    HRESULT Folder(const std::wstring& path, TComPtr<ITaskFolder>& folder) {
        // Service must be set here; the callers have returned or taken their 1.0 branch before
        // they ask for a folder.
        TBstr name(path);
        return Service->GetFolder(name.Get(), folder.Put());
    }
};

// The program paths of a task's "start a program" actions, in the definition's order. Other kinds
// of action are skipped. An empty list can mean that there are none or that the definition could
// not be read, so it is no proof that a task starts nothing.
std::vector<std::wstring> ProgramsOf(IRegisteredTask* task) {
    std::vector<std::wstring> programs;
    TComPtr<ITaskDefinition> definition;
    TComPtr<IActionCollection> actions;
    LONG count = 0;
    if (FAILED(task->get_Definition(definition.Put())) || !definition ||
        FAILED(definition->get_Actions(actions.Put())) || !actions || FAILED(actions->get_Count(&count)))
        return programs;
    // The scheduler's collections count from 1, so the last item is `count` itself.
    for (LONG i = 1; i <= count; ++i) {
        TComPtr<IAction> action;
        TASK_ACTION_TYPE type;
        // The order of the tests matters: `type` has a value only once get_Type has succeeded.
        if (FAILED(actions->get_Item(i, action.Put())) || !action || FAILED(action->get_Type(&type)) ||
            type != TASK_ACTION_EXEC)
            continue;
        TComPtr<IExecAction> exec;
        TBstr program;
        // The path belongs to IExecAction, not to the general IAction, so the action is asked for
        // that interface first.
        if (SUCCEEDED(action->QueryInterface(IID_IExecAction, exec.PutVoid())) &&
            SUCCEEDED(exec->get_Path(program.Put())))
            programs.push_back(program.Str());
    }
    return programs;
}

// 1.0 knows tasks by name alone, in one folder: "\Name".
std::optional<std::wstring> LegacyName(const std::wstring& path) {
    // The search starts after the leading backslash: "\Name" has no other and gives "Name", while
    // "\A\B" has one at index 2 and gives nothing, as does "\" alone.
    if (path.size() < 2 || path.find(L'\\', 1) != std::wstring::npos) return std::nullopt;
    return path.substr(1);
}

}  // namespace

TTaskLookup FindScheduledTasks(const std::wstring& path, TTaskInterface use) {
    TTaskLookup lookup;
    TScheduler scheduler(use);
    if (!scheduler.Ready()) {
        lookup.Failure = scheduler.Failure;
        return lookup;
    }
    // The trailing backslash alone decides between the two questions: "\A\" lists the tasks in
    // folder A, "\A" looks for the task A in the root.
    const bool folderPath = path.ends_with(L'\\');
    if (scheduler.Legacy) {
        // 1.0 has no folders of tasks.
        const std::optional<std::wstring> name = folderPath ? std::nullopt : LegacyName(path);
        // A path that 1.0 cannot hold is simply not found: the lookup goes back empty and without
        // a Failure.
        if (!name) return lookup;
        TComPtr<ITask> task;
        // Activate is declared with an IUnknown pointer, but what it returns is the interface
        // named by the IID; hence the cast.
        const HRESULT result = scheduler.Legacy->Activate(name->c_str(), IID_ITask,
                                                          reinterpret_cast<IUnknown**>(task.Put()));
        if (IsNotFound(result)) return lookup;
        if (FAILED(result)) {
            lookup.Failure = L"the task cannot be looked at: " + ComErrorText(result);
            return lookup;
        }
        TTaskEntry entry{path, {}};
        LPWSTR program = nullptr;
        if (SUCCEEDED(task->GetApplicationName(&program)) && program) {
            // A 1.0 task has one application name. It is copied into the entry before the string,
            // which the caller of GetApplicationName owns, is freed.
            if (*program) entry.Programs.push_back(program);
            ComFunctions().CoTaskMemFree(program);
        }
        lookup.Tasks.push_back(std::move(entry));
        return lookup;
    }
    TComPtr<ITaskFolder> folder;
    // Both kinds of path end in a folder to open: "\A\" loses its last character and "\A\B" its
    // task name, and each gives "\A".
    const std::wstring folderName = folderPath ? path.substr(0, path.size() - 1) : SplitTaskPath(path).first;
    HRESULT result = scheduler.Folder(folderName, folder);
    if (IsNotFound(result)) return lookup;
    if (FAILED(result) || !folder) {
        lookup.Failure = L"the task folder \"" + folderName + L"\" cannot be opened: " + ComErrorText(result);
        return lookup;
    }
    if (!folderPath) {
        TComPtr<IRegisteredTask> task;
        TBstr name(SplitTaskPath(path).second);
        result = folder->GetTask(name.Get(), task.Put());
        if (IsNotFound(result)) return lookup;
        if (FAILED(result) || !task) {
            lookup.Failure = L"the task cannot be looked at: " + ComErrorText(result);
            return lookup;
        }
        lookup.Tasks.push_back({path, ProgramsOf(task.Get())});
        return lookup;
    }
    // Set before the tasks are listed, so it holds even when the listing then fails and Failure is
    // set too.
    lookup.FolderExists = true;
    // Hidden tasks too: adware hides its own.
    TComPtr<IRegisteredTaskCollection> tasks;
    LONG count = 0;
    result = folder->GetTasks(TASK_ENUM_HIDDEN, tasks.Put());
    // If no collection came back, `count` stays 0 and the loop below does nothing.
    if (SUCCEEDED(result) && tasks) result = tasks->get_Count(&count);
    if (FAILED(result)) {
        lookup.Failure = L"the tasks of \"" + folderName + L"\" cannot be listed: " + ComErrorText(result);
        return lookup;
    }
    for (LONG i = 1; i <= count; ++i) {
        // The collection takes its index as a VARIANT, here a 32-bit integer that starts at 1.
        VARIANT index = Empty();
        index.vt = VT_I4;
        index.lVal = i;
        TComPtr<IRegisteredTask> task;
        TBstr name;
        // A task that cannot be fetched or named is left out, and the rest are still listed.
        if (FAILED(tasks->get_Item(index, task.Put())) || !task || FAILED(task->get_Name(name.Put()))) continue;
        // The full path is put together again from folder and name: "\A" and "B" give "\A\B", a
        // form that DeleteScheduledTask takes.
        lookup.Tasks.push_back({folderName + L"\\" + name.Str(), ProgramsOf(task.Get())});
    }
    return lookup;
}

// Both branches go the same way: look the task up, stop it if it runs, delete it by name. A failed
// stop does not prevent the deletion; it is only told in the text that goes with Removed.
TOutcome DeleteScheduledTask(const std::wstring& path, TTaskInterface use) {
    TScheduler scheduler(use);
    if (!scheduler.Ready()) return TOutcome::Failed(scheduler.Failure);
    std::wstring stopped;
    if (scheduler.Legacy) {
        const std::optional<std::wstring> name = LegacyName(path);
        if (!name) return TOutcome::Absent();
        TComPtr<ITask> task;
        HRESULT result = scheduler.Legacy->Activate(name->c_str(), IID_ITask, reinterpret_cast<IUnknown**>(task.Put()));
        if (IsNotFound(result)) return TOutcome::Absent();
        HRESULT status = S_OK;
        // Another failure of Activate than "not found" does not end the work here. The task is
        // then not asked for its status, and Delete below decides the outcome.
        if (SUCCEEDED(result) && SUCCEEDED(task->GetStatus(&status)) && status == SCHED_S_TASK_RUNNING) {
            const HRESULT ended = task->Terminate();
            stopped = SUCCEEDED(ended) ? L"it was running and was stopped first"
                                       : L"it was running and could not be stopped: " + ComErrorText(ended);
        }
        result = scheduler.Legacy->Delete(name->c_str());
        if (IsNotFound(result)) return TOutcome::Absent();
        if (FAILED(result)) return TOutcome::Failed(ComErrorText(result));
        return {TTraceOutcome::Removed, stopped};
    }
    // A structured binding of the returned pair; both strings live until the function returns.
    const auto [folderName, taskName] = SplitTaskPath(path);
    TComPtr<ITaskFolder> folder;
    HRESULT result = scheduler.Folder(folderName, folder);
    if (IsNotFound(result)) return TOutcome::Absent();
    if (FAILED(result) || !folder) return TOutcome::Failed(ComErrorText(result));
    TBstr name(taskName);
    TComPtr<IRegisteredTask> task;
    result = folder->GetTask(name.Get(), task.Put());
    if (IsNotFound(result)) return TOutcome::Absent();
    if (FAILED(result) || !task) return TOutcome::Failed(ComErrorText(result));
    // A running task's program would go on after the task is gone.
    TASK_STATE state = TASK_STATE_UNKNOWN;
    if (SUCCEEDED(task->get_State(&state)) && state == TASK_STATE_RUNNING) {
        const HRESULT ended = task->Stop(0);
        stopped = SUCCEEDED(ended) ? L"it was running and was stopped first"
                                   : L"it was running and could not be stopped: " + ComErrorText(ended);
    }
    result = folder->DeleteTask(name.Get(), 0);
    // The task can vanish between GetTask and here, for instance by another program's hand; that
    // is still Absent.
    if (IsNotFound(result)) return TOutcome::Absent();
    if (FAILED(result)) return TOutcome::Failed(ComErrorText(result));
    return {TTraceOutcome::Removed, stopped};
}

TOutcome DeleteScheduledTaskFolder(const std::wstring& path, TTaskInterface use) {
    TScheduler scheduler(use);
    if (!scheduler.Ready()) return TOutcome::Failed(scheduler.Failure);
    // 1.0 keeps its tasks in one folder, so there can be no task folder to delete.
    if (scheduler.Legacy) return TOutcome::Absent();
    // The trailing backslash has to go before the split: "\A\" becomes "\A" and splits into "\"
    // and "A". With it, the name would come out empty. The root "\" becomes an empty string, whose
    // name is empty too, and is refused below.
    const std::wstring folderPath = path.ends_with(L'\\') ? path.substr(0, path.size() - 1) : path;
    const auto [parentName, name] = SplitTaskPath(folderPath);
    if (name.empty()) return TOutcome::Refused(L"the scheduler's root folder is never deleted");
    TComPtr<ITaskFolder> parent;
    HRESULT result = scheduler.Folder(parentName, parent);
    if (IsNotFound(result)) return TOutcome::Absent();
    if (FAILED(result) || !parent) return TOutcome::Failed(ComErrorText(result));
    TBstr folderName(name);
    // A folder is deleted by its parent, under its name there.
    result = parent->DeleteFolder(folderName.Get(), 0);
    if (IsNotFound(result)) return TOutcome::Absent();
    if (FAILED(result)) return TOutcome::Failed(ComErrorText(result));
    return TOutcome::Removed();
}

std::optional<std::wstring> ReadTaskDefinition(const std::wstring& path, std::wstring& why) {
    TScheduler scheduler;
    if (!scheduler.Service) {
        // Ready without a Service means that only 1.0 was found, so the two causes get different
        // texts.
        why = scheduler.Ready() ? L"the Task Scheduler 1.0 keeps no definition to read" : scheduler.Failure;
        return std::nullopt;
    }
    const auto [folderName, taskName] = SplitTaskPath(path);
    TComPtr<ITaskFolder> folder;
    HRESULT result = scheduler.Folder(folderName, folder);
    TComPtr<IRegisteredTask> task;
    TBstr name(taskName);
    // Each step runs only if the one before it succeeded, so `result` keeps the first failure for
    // the text below.
    if (SUCCEEDED(result) && folder) result = folder->GetTask(name.Get(), task.Put());
    TBstr xml;
    if (SUCCEEDED(result) && task) result = task->get_Xml(xml.Put());
    if (FAILED(result) || !xml.Get()) {
        why = ComErrorText(result);
        return std::nullopt;
    }
    return xml.Str();
}

TOutcome RegisterTaskDefinition(const std::wstring& path, const std::wstring& xml) {
    TScheduler scheduler;
    if (!scheduler.Service)
        return TOutcome::Failed(scheduler.Ready() ? L"the Task Scheduler 1.0 registers no definition" : scheduler.Failure);
    const auto [folderName, taskName] = SplitTaskPath(path);
    TComPtr<ITaskFolder> folder;
    HRESULT result = scheduler.Folder(folderName, folder);
    if (IsNotFound(result)) {
        // The folder the task stood in went with it; it comes back first.
        TComPtr<ITaskFolder> root;
        result = scheduler.Folder(L"\\", root);
        // The name is given relative to the root folder, without its leading backslash: "\A\B"
        // becomes "A\B".
        TBstr name(folderName.substr(1));
        if (SUCCEEDED(result) && root) result = root->CreateFolder(name.Get(), Empty(), folder.Put());
    }
    if (FAILED(result) || !folder) return TOutcome::Failed(ComErrorText(result));
    // The definition's own principal: registered as the account it ran as.
    TComPtr<ITaskDefinition> definition;
    TComPtr<IPrincipal> principal;
    TBstr text(xml), userId;
    TASK_LOGON_TYPE logon = TASK_LOGON_NONE;
    // The definition is built empty, filled from the XML and only then asked for its principal,
    // which the XML sets.
    result = scheduler.Service->NewTask(0, definition.Put());
    if (SUCCEEDED(result)) result = definition->put_XmlText(text.Get());
    if (SUCCEEDED(result) && SUCCEEDED(definition->get_Principal(principal.Put())) && principal) {
        // Neither result is checked: if a call fails, the user stays empty or the logon type
        // TASK_LOGON_NONE, and the registration below decides whether that will do.
        principal->get_UserId(userId.Put());
        principal->get_LogonType(&logon);
    }
    VARIANT user = Empty();
    if (userId.Get() && *userId.Get()) {
        user.vt = VT_BSTR;
        // The VARIANT only borrows the string. `userId` owns it and must outlive the registration,
        // and `user` must not be cleared.
        user.bstrVal = userId.Get();
    }
    TComPtr<IRegisteredTask> registered;
    TBstr name(taskName);
    if (SUCCEEDED(result))
        result = folder->RegisterTaskDefinition(name.Get(), definition.Get(), TASK_CREATE, user, Empty(), logon,
                                                Empty(), registered.Put());
    if (FAILED(result)) return TOutcome::Failed(ComErrorText(result));
    return TOutcome::Removed();
}

}  // namespace purgex
