// The removal run's texts and the section walk that every removal step shares.
#pragma once

#include <functional>
#include <string>

#include "RecipeReader.h"

namespace purgex {

// Run messages.
inline constexpr wchar_t kRunStartMessage[] = L"프로그램 제거를 시작합니다.";
inline constexpr wchar_t kRunCompleteMessage[] = L"프로그램 제거가 완료되었습니다.";
// Followed by the failure's message when the run's guard ended the run.
inline constexpr wchar_t kRunFailedMessage[] = L"프로그램 제거를 완료하지 못했습니다: ";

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

// A step's action for one entry: the entry's name and value, as read. It
// returns false to end the walk early.
using TEntryAction = std::function<bool(const std::wstring& name, const std::wstring& value)>;

// Walks the entries of a section read, in order: each name's value is looked up
// by name (a name given twice gets its first value twice), and the first empty
// value ends the walk.
void WalkEntries(const TEntryList& list, const TEntryAction& action);

}  // namespace purgex
