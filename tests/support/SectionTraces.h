// Planting what the folder tree, task and shortcut steps remove: shortcuts made
// through the shell's own interface and scheduled tasks registered through the
// scheduler's, as an installer makes them.
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "common/ComLibrary.h"
#include "common/TaskScheduler.h"

namespace purgex::test {

// A shortcut at `path` that starts `target`; false when it could not be made.
inline bool MakeShortcut(const std::wstring& path, const std::wstring& target) {
    TComScope com;
    TComPtr<IShellLinkW> link;
    TComPtr<IPersistFile> file;
    return com &&
           SUCCEEDED(ComFunctions().CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                                     link.PutVoid())) &&
           SUCCEEDED(link->SetPath(target.c_str())) &&
           SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.PutVoid())) && SUCCEEDED(file->Save(path.c_str(), TRUE));
}

// A task definition that runs `program` at logon, as the scheduler takes it.
inline std::wstring TaskXml(const std::wstring& program) {
    return L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
           L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           L"  <RegistrationInfo><Description>Purgex test task</Description></RegistrationInfo>\n"
           L"  <Settings><Enabled>true</Enabled></Settings>\n"
           L"  <Actions><Exec><Command>" + program + L"</Command></Exec></Actions>\n"
           L"</Task>\n";
}

// Registers the task `path` through the scheduler; false when it could not.
inline bool MakeTask(const std::wstring& path, const std::wstring& program) {
    return RegisterTaskDefinition(path, TaskXml(program)).Is(TTraceOutcome::Removed);
}

inline bool TaskExists(const std::wstring& path) {
    const TTaskLookup lookup = FindScheduledTasks(path);
    return !lookup.Failure && !lookup.Tasks.empty();
}

}  // namespace purgex::test
