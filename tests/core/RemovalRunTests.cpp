// The run as its user reads it: the lines of the log for the Start button, for
// each switch alone, for a failure and for a stop, with the real steps on an
// empty recipe; and the step table walked row by row.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "RecordingSystem.h"
#include "TestDecoder.h"
#include "core/PurgexError.h"
#include "core/RecipeLint.h"
#include "core/RemovalRun.h"

namespace purgex {
namespace {

using Lines = std::vector<std::wstring>;

// The log's lines, as the user reads them in the window.
constexpr wchar_t kStart[] = L"프로그램 제거를 시작합니다.";
constexpr wchar_t kProcesses[] = L"실행중인 프로세스를 종료합니다.";
constexpr wchar_t kServices[] = L"윈도우즈 서비스를 제거합니다.";
constexpr wchar_t kBho[] = L"BHO 등록정보를 제거합니다.";
constexpr wchar_t kStartup[] = L"시작 프로그램 정보를 제거합니다.";
constexpr wchar_t kUninstall[] = L"제어판 프로그램 추가/삭제에서 설치정보를 제거합니다.";
constexpr wchar_t kKeys[] = L"레지스트리 정보를 제거합니다.";
constexpr wchar_t kFiles[] = L"파일을 제거합니다.";
constexpr wchar_t kFolders[] = L"폴더를 제거합니다.";
constexpr wchar_t kTrees[] = L"폴더 트리를 제거합니다.";
constexpr wchar_t kTasks[] = L"예약된 작업을 제거합니다.";
constexpr wchar_t kShortcuts[] = L"바로가기를 제거합니다.";
constexpr wchar_t kRecovery[] = L"레지스트리 정보를 복구합니다.";
constexpr wchar_t kComplete[] = L"프로그램 제거가 완료되었습니다.";
const std::wstring kFailed = L"프로그램 제거를 완료하지 못했습니다: ";

// Runs the real steps against a recording machine, on the host's recipe.
bool RunWithRealSteps(test::TRecordingHost& host, const TStepSwitches& switches) {
    test::TRecordingSystem system;
    TStepContext context{host, system};
    return RunRemovalSteps(context, switches);
}

TEST(RemovalRun, LogLinesOfTheStartButtonAndOfEachSwitchAlone) {
    test::TRecordingHost host;
    EXPECT_TRUE(RunWithRealSteps(host, kStartButtonSwitches));
    const Lines startButton = {kStart, kProcesses, kBho,    kStartup,   kUninstall,
                               kKeys,  kFiles,     kFolders, kRecovery, kComplete};
    EXPECT_EQ(host.Log, startButton);
    // A second run starts from an empty log and says the same again.
    EXPECT_TRUE(RunWithRealSteps(host, kStartButtonSwitches));
    EXPECT_EQ(host.Log, startButton);

    EXPECT_TRUE(RunWithRealSteps(host, TStepSwitches{}));
    EXPECT_EQ(host.Log, (Lines{kStart, kComplete}));

    // In run order: processes, services, browser helper objects, startup
    // entries, uninstall entries, registry keys, files and folders, trees,
    // tasks, shortcuts, recovery. The trees, tasks and shortcuts say nothing
    // for a recipe that names none.
    const Lines alone[] = {
        {kStart, kProcesses, kComplete}, {kStart, kServices, kComplete},  {kStart, kBho, kComplete},
        {kStart, kStartup, kComplete},   {kStart, kUninstall, kComplete}, {kStart, kKeys, kComplete},
        {kStart, kFiles, kFolders, kComplete}, {kStart, kComplete}, {kStart, kComplete}, {kStart, kComplete},
        {kStart, kRecovery, kComplete},
    };
    static_assert(std::size(alone) == kRemovalStepCount);
    for (size_t i = 0; i < kRemovalStepCount; ++i) {
        TStepSwitches one{};
        one[i] = true;
        EXPECT_TRUE(RunWithRealSteps(host, one));
        EXPECT_EQ(host.Log, alone[i]) << "switch " << i;
    }
}

// A recipe that names a tree, a task or a shortcut gets that step's line in
// its place in the run; one whose section walks to nothing at once (its first
// value empty) keeps the log it would have without the section.
TEST(RemovalRun, NewSectionsSayTheirLineOnlyWhereTheRecipeNamesThem) {
    test::TRecordingHost named(L"[PATH]\nitem1=C:\\x\n[SHORTCUT]\n%DESKTOP%=C:\\PF\\SE\n"
                               L"[TREE]\nitem1=C:\\PF\\SE\n[TASK]\nitem1=\n");
    EXPECT_TRUE(RunWithRealSteps(named, kStartButtonSwitches));
    EXPECT_EQ(named.Log, (Lines{kStart, kProcesses, kBho, kStartup, kUninstall, kKeys, kFiles, kFolders, kTrees,
                                kShortcuts, kRecovery, kComplete}));

    test::TRecordingHost all(L"[TASK]\nitem1=\\SE Update\n[TREE]\nitem1=C:\\PF\\SE\n"
                             L"[SHORTCUT]\n%DESKTOP%=C:\\PF\\SE\n");
    TStepSwitches newOnly{};
    for (TRemovalStep step : {TRemovalStep::Trees, TRemovalStep::Tasks, TRemovalStep::Shortcuts})
        newOnly[static_cast<size_t>(step)] = true;
    EXPECT_TRUE(RunWithRealSteps(all, newOnly));
    EXPECT_EQ(all.Log, (Lines{kStart, kTrees, kTasks, kShortcuts, kComplete}));
}

TEST(RemovalRun, FailureEndsTheFailingAndEveryLaterStep) {
    struct Case {
        const char* Name;
        std::function<void()> Raise;
        std::wstring Expected;
    };
    const Case cases[] = {
        {"purgex error", [] { throw TPurgexError(L"No removal recipe is open"); }, L"No removal recipe is open"},
        {"purgex error, Korean", [] { throw TPurgexError(L"레지스트리 실패"); }, L"레지스트리 실패"},
        {"purgex error, empty", [] { throw TPurgexError(L""); }, L"unexpected failure"},
        {"standard error", [] { throw std::runtime_error("disk gone"); }, L"disk gone"},
        {"standard error, not ASCII", [] { throw std::runtime_error("caf\xc3\xa9"); }, L"caf??"},
        {"out of memory", [] { throw std::bad_alloc(); }, L"std::bad_alloc"},
    };
    for (const Case& c : cases) {
        test::TRecordingHost host;
        Lines read;
        host.OnRead = [&](std::wstring_view section) {
            read.emplace_back(section);
            if (section == L"UNINSTALL") c.Raise();
        };
        EXPECT_FALSE(RunWithRealSteps(host, kStartButtonSwitches));
        EXPECT_EQ(host.Log, (Lines{kStart, kProcesses, kBho, kStartup, kUninstall, kFailed + c.Expected})) << c.Name;
        EXPECT_EQ(read, (Lines{L"PROCESS", L"BHO", L"STARTRUN", L"UNINSTALL"})) << c.Name;
    }

    // No recipe open: the first section read fails.
    test::TRecordingHost none;
    none.NoRecipe = true;
    EXPECT_FALSE(RunWithRealSteps(none, kStartButtonSwitches));
    EXPECT_EQ(none.Log, (Lines{kStart, kProcesses, kFailed + L"No removal recipe is open"}));
}

TEST(RemovalRun, NoStepStartsOnceTheHostIsStopping) {
    // The close arrives during the browser helper object step.
    test::TRecordingHost host;
    Lines read;
    host.OnRead = [&](std::wstring_view section) {
        read.emplace_back(section);
        if (section == L"BHO") host.StopRequested = true;
    };
    EXPECT_FALSE(RunWithRealSteps(host, kStartButtonSwitches));
    EXPECT_EQ(read, (Lines{L"PROCESS", L"BHO"}));
    EXPECT_EQ(host.Log, (Lines{kStart, kProcesses, kBho, kFailed + L"the program is closing"}));

    // Stopping during the last enabled step: that step was cut short too.
    test::TRecordingHost last;
    last.OnRead = [&](std::wstring_view section) {
        if (section == L"REGISTRY_RECOVERY") last.StopRequested = true;
    };
    EXPECT_FALSE(RunWithRealSteps(last, kStartButtonSwitches));
    EXPECT_EQ(last.Log.back(), kFailed + L"the program is closing");

    // Stopping before the run: only the start line and the stop.
    test::TRecordingHost before;
    before.StopRequested = true;
    EXPECT_FALSE(RunWithRealSteps(before, kStartButtonSwitches));
    EXPECT_EQ(before.Log, (Lines{kStart, kFailed + L"the program is closing"}));
}

// Adding a section is a row of the table and its step: each row's sections are
// the ones its step reads, in order, and the recipe checks know every one of
// them; each row's messages are the lines its step leaves in the log.
TEST(RemovalRun, TableRowsAreWhatTheirStepsReadAndSay) {
    for (size_t i = 0; i < kRemovalStepCount; ++i) {
        const TStepInfo& row = kRemovalSteps[i];
        SCOPED_TRACE(testing::Message() << "row " << i);
        Lines sections, messages;
        for (std::wstring_view section : row.Sections)
            if (!section.empty()) sections.emplace_back(section);
        for (const wchar_t* message : row.Messages)
            if (message) messages.emplace_back(message);
        ASSERT_FALSE(sections.empty());
        ASSERT_FALSE(messages.empty());

        // A step that runs only when named reads its sections once to see
        // whether it has anything to do.
        std::wstring recipe;
        if (row.OnlyWhenNamed)
            for (const std::wstring& section : sections) recipe += L"[" + section + L"]\nC:\\x=C:\\y\n";
        test::TRecordingHost host(recipe);
        Lines read;
        host.OnRead = [&](std::wstring_view section) { read.emplace_back(section); };
        TStepSwitches one{};
        one[i] = true;
        RunWithRealSteps(host, one);
        Lines expectedRead = sections;
        if (row.OnlyWhenNamed) expectedRead.insert(expectedRead.end(), sections.begin(), sections.end());
        EXPECT_EQ(read, expectedRead);
        Lines expected = {kStart};
        expected.insert(expected.end(), messages.begin(), messages.end());
        expected.push_back(kComplete);
        EXPECT_EQ(host.Log, expected);

        // An entry in each section, which the checks would flag as a section
        // of no step if they kept a list of their own.
        for (const std::wstring& section : sections) {
            const std::string recipe = "[" + test::ToCp949(section) + "]\nitem1=SearchEye SE Tool\n";
            for (const TLintFinding& finding : LintRecipe(recipe, test::Cp949Decoder()))
                EXPECT_NE(finding.RuleId, "section-unknown") << finding.Line;
        }
    }
}

}  // namespace
}  // namespace purgex
