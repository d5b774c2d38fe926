// Scheduled tasks, through the Task Scheduler's own interface: its 2.0 interface
// (ITaskService) where the system has it, the 1.0 interface (ITaskScheduler,
// Windows XP) where not. A task is never deleted by its files or its keys.
// Paths are the scheduler's: "\Name", "\Folder\Name", a folder "\Folder\".
#pragma once

#include <optional>
#include <string>

#include "core/RemovalSystem.h"

namespace purgex {

// Which of the scheduler's interfaces the operations take: the newest the
// system has, or the 1.0 one where both are there (Wine has both; Windows XP
// has only that one, which is how the tests reach it).
enum class TTaskInterface { Newest, Version1 };

// The task `path`, or for a folder's path the tasks directly in it, each with
// its actions' programs.
TTaskLookup FindScheduledTasks(const std::wstring& path, TTaskInterface use = TTaskInterface::Newest);
// Stops the task where it is running, then deletes it. Absent when there is no
// such task.
TOutcome DeleteScheduledTask(const std::wstring& path, TTaskInterface use = TTaskInterface::Newest);
// Deletes the task folder "\Folder\" when it holds nothing; Failed when it does.
TOutcome DeleteScheduledTaskFolder(const std::wstring& path, TTaskInterface use = TTaskInterface::Newest);

// For a backup and its restore (2.0 only). The task's definition as the
// scheduler gives it (its XML); nothing, with `why`, where it cannot.
std::optional<std::wstring> ReadTaskDefinition(const std::wstring& path, std::wstring& why);
// Registers `xml` as the task `path` with the principal the definition names,
// never over a task that exists (TASK_CREATE); the task's folder is made where
// it is missing. Removed is "registered".
TOutcome RegisterTaskDefinition(const std::wstring& path, const std::wstring& xml);

}  // namespace purgex
