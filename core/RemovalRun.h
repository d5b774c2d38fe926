// The removal run's texts, the section walk that every removal step shares, and
// the run driver: the step order, the start and end lines, the failure guard.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "RecipeReader.h"

namespace purgex {

// Run messages.
inline constexpr wchar_t kRunStartMessage[] = L"프로그램 제거를 시작합니다.";
inline constexpr wchar_t kRunCompleteMessage[] = L"프로그램 제거가 완료되었습니다.";
// Followed by the failure's message when the run's guard ended the run.
inline constexpr wchar_t kRunFailedMessage[] = L"프로그램 제거를 완료하지 못했습니다: ";
// The failure's message when the run ended because the program is closing.
inline constexpr wchar_t kRunStoppedReason[] = L"the program is closing";
// The failure's message for a failure that carries no text of its own.
inline constexpr wchar_t kRunUnexpectedFailure[] = L"unexpected failure";

// Step messages, each written by its step as its first action.
inline constexpr wchar_t kStepMessageProcesses[] = L"실행중인 프로세스를 종료합니다.";
inline constexpr wchar_t kStepMessageServices[] = L"윈도우즈 서비스를 제거합니다.";
inline constexpr wchar_t kStepMessageBrowserHelperObjects[] = L"BHO 등록정보를 제거합니다.";
inline constexpr wchar_t kStepMessageStartupEntries[] = L"시작 프로그램 정보를 제거합니다.";
inline constexpr wchar_t kStepMessageUninstallEntries[] = L"제어판 프로그램 추가/삭제에서 설치정보를 제거합니다.";
inline constexpr wchar_t kStepMessageRegistryKeys[] = L"레지스트리 정보를 제거합니다.";
inline constexpr wchar_t kStepMessageFiles[] = L"파일을 제거합니다.";
inline constexpr wchar_t kStepMessageFolders[] = L"폴더를 제거합니다.";
inline constexpr wchar_t kStepMessageRegistryRecovery[] = L"레지스트리 정보를 복구합니다.";
inline constexpr wchar_t kStepMessageFolderRestore[] = L"폴더를 복구합니다.";  // no step writes it yet

// The only failure line a step writes.
inline constexpr wchar_t kServiceFailedMessage[] = L"서비스 중지에 실패하였습니다.";

// The pause between stopping a service and deleting it.
inline constexpr int kServicePauseMilliseconds = 2000;

// A step's action for one entry: the entry's name and value, as read. It
// returns false to end the walk early.
using TEntryAction = std::function<bool(const std::wstring& name, const std::wstring& value)>;

// Walks the entries of a section read, in order: each name's value is looked up
// by name (a name given twice gets its first value twice), and the first empty
// value ends the walk.
void WalkEntries(const TEntryList& list, const TEntryAction& action);

// The removal steps, in the order in which a run calls them.
enum class TRemovalStep : unsigned char {
    Processes,
    Services,
    BrowserHelperObjects,
    StartupEntries,
    UninstallEntries,
    RegistryKeys,
    FilesAndFolders,
    RegistryRecovery,
};
inline constexpr size_t kRemovalStepCount = 8;
inline constexpr std::array<TRemovalStep, kRemovalStepCount> kRemovalStepOrder = {
    TRemovalStep::Processes,        TRemovalStep::Services,     TRemovalStep::BrowserHelperObjects,
    TRemovalStep::StartupEntries,   TRemovalStep::UninstallEntries, TRemovalStep::RegistryKeys,
    TRemovalStep::FilesAndFolders,  TRemovalStep::RegistryRecovery,
};

// One switch per step, in run order: a step runs when its switch is on.
using TStepSwitches = std::array<bool, kRemovalStepCount>;
// What the Start button runs: every step but the service step.
inline constexpr TStepSwitches kStartButtonSwitches = {true, false, true, true, true, true, true, true};

// What a run needs from its window: the status log, the steps themselves, and
// whether a further step may start.
class TRemovalHost {
public:
    virtual ~TRemovalHost() = default;
    virtual void ClearStatus() = 0;
    virtual void AddStatus(std::wstring_view line) = 0;
    // Runs one step. A TPurgexError or other std::exception leaving it ends the run.
    virtual void RunStep(TRemovalStep step) = 0;
    // True once no further step may start: the program is closing.
    virtual bool Stopping() const = 0;
};

// Empties the log, writes the start line and runs the enabled steps in order.
// It ends with the completion line when every enabled step has run to its end;
// when a step raised a failure, or the host stopped the run, no later step runs
// and the last line is kRunFailedMessage followed by the failure's message.
// Nothing leaves this function but what the host's log functions raise.
void RunRemovalSteps(TRemovalHost& host, const TStepSwitches& switches);

// The service step's work for one entry, given the services' operations.
class TServiceOperations {
public:
    virtual ~TServiceOperations() = default;
    virtual std::wstring ExpandFolderPlaceholders(const std::wstring& text) = 0;
    // False when the tool could not be started.
    virtual bool StopService(const std::wstring& serviceName) = 0;
    virtual void Pause(int milliseconds) = 0;
    virtual bool DeleteService(const std::wstring& serviceName) = 0;
    virtual void AddStatus(std::wstring_view line) = 0;
};

// Expands the entry's value into a service name, stops the service, pauses and
// deletes it. A stop or delete that reports failure writes the failure line and
// gives false: the walk ends there and no later service is touched.
bool RemoveServiceEntry(const std::wstring& value, TServiceOperations& operations);

}  // namespace purgex
