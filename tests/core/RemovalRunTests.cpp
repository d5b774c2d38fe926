#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "PurgexError.h"
#include "RemovalRun.h"

namespace purgex {
namespace {

using Lines = std::vector<std::wstring>;

const wchar_t* StepMessage(TRemovalStep step) {
    switch (step) {
    case TRemovalStep::Processes: return kStepMessageProcesses;
    case TRemovalStep::Services: return kStepMessageServices;
    case TRemovalStep::BrowserHelperObjects: return kStepMessageBrowserHelperObjects;
    case TRemovalStep::StartupEntries: return kStepMessageStartupEntries;
    case TRemovalStep::UninstallEntries: return kStepMessageUninstallEntries;
    case TRemovalStep::RegistryKeys: return kStepMessageRegistryKeys;
    case TRemovalStep::FilesAndFolders: return kStepMessageFiles;
    case TRemovalStep::RegistryRecovery: return kStepMessageRegistryRecovery;
    }
    return L"?";
}

// Records the log as the window would hold it; each step writes its message and
// then does what the test asks of it.
class TRecordingHost : public TRemovalHost {
public:
    Lines Log = {L"left over from an earlier run"};
    std::function<void(TRemovalStep)> OnStep;
    bool StopRequested = false;

    void ClearStatus() override { Log.clear(); }
    void AddStatus(std::wstring_view line) override { Log.emplace_back(line); }
    void RunStep(TRemovalStep step) override {
        AddStatus(StepMessage(step));
        if (OnStep) OnStep(step);
    }
    bool Stopping() const override { return StopRequested; }
};

TEST(RemovalRun, StartButtonRunsEveryStepButServicesInOrder) {
    TRecordingHost host;
    RunRemovalSteps(host, kStartButtonSwitches);
    EXPECT_EQ(host.Log, (Lines{kRunStartMessage, kStepMessageProcesses, kStepMessageBrowserHelperObjects,
                               kStepMessageStartupEntries, kStepMessageUninstallEntries, kStepMessageRegistryKeys,
                               kStepMessageFiles, kStepMessageRegistryRecovery, kRunCompleteMessage}));
    // A second run starts from an empty log and repeats the whole removal.
    Lines first = host.Log;
    RunRemovalSteps(host, kStartButtonSwitches);
    EXPECT_EQ(host.Log, first);
}

TEST(RemovalRun, EachSwitchRunsOnlyItsOwnStep) {
    TRecordingHost host;
    RunRemovalSteps(host, TStepSwitches{});
    EXPECT_EQ(host.Log, (Lines{kRunStartMessage, kRunCompleteMessage}));

    for (size_t i = 0; i < kRemovalStepCount; ++i) {
        TStepSwitches one{};
        one[i] = true;
        RunRemovalSteps(host, one);
        EXPECT_EQ(host.Log, (Lines{kRunStartMessage, StepMessage(kRemovalStepOrder[i]), kRunCompleteMessage})) << i;
    }
    TStepSwitches all;
    all.fill(true);
    std::vector<TRemovalStep> ran;
    host.OnStep = [&](TRemovalStep step) { ran.push_back(step); };
    RunRemovalSteps(host, all);
    EXPECT_EQ(ran, std::vector<TRemovalStep>(kRemovalStepOrder.begin(), kRemovalStepOrder.end()));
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
        {"purgex error, empty", [] { throw TPurgexError(L""); }, kRunUnexpectedFailure},
        {"standard error", [] { throw std::runtime_error("disk gone"); }, L"disk gone"},
        {"standard error, not ASCII", [] { throw std::runtime_error("caf\xc3\xa9"); }, L"caf??"},
        {"out of memory", [] { throw std::bad_alloc(); }, L"std::bad_alloc"},
    };
    for (const Case& c : cases) {
        TRecordingHost host;
        host.OnStep = [&](TRemovalStep step) {
            if (step == TRemovalStep::UninstallEntries) {
                host.AddStatus(L"written before the failure");
                c.Raise();
                host.AddStatus(L"never written");
            }
        };
        RunRemovalSteps(host, kStartButtonSwitches);
        EXPECT_EQ(host.Log, (Lines{kRunStartMessage, kStepMessageProcesses, kStepMessageBrowserHelperObjects,
                                   kStepMessageStartupEntries, kStepMessageUninstallEntries,
                                   L"written before the failure", kRunFailedMessage + c.Expected}))
            << c.Name;
    }
}

TEST(RemovalRun, FirstStepFailingLeavesStartLineStepMessageAndFailureLine) {
    // As with no recipe open: the first section read fails.
    TRecordingHost host;
    host.OnStep = [](TRemovalStep) { throw TPurgexError(L"No removal recipe is open"); };
    RunRemovalSteps(host, kStartButtonSwitches);
    EXPECT_EQ(host.Log, (Lines{kRunStartMessage, kStepMessageProcesses,
                               std::wstring(kRunFailedMessage) + L"No removal recipe is open"}));
}

TEST(RemovalRun, NoStepStartsOnceTheHostIsStopping) {
    // The close arrives during the browser helper object step's wait.
    TRecordingHost host;
    std::vector<TRemovalStep> ran;
    host.OnStep = [&](TRemovalStep step) {
        ran.push_back(step);
        if (step == TRemovalStep::BrowserHelperObjects) host.StopRequested = true;
    };
    RunRemovalSteps(host, kStartButtonSwitches);
    EXPECT_EQ(ran, (std::vector<TRemovalStep>{TRemovalStep::Processes, TRemovalStep::BrowserHelperObjects}));
    EXPECT_EQ(host.Log, (Lines{kRunStartMessage, kStepMessageProcesses, kStepMessageBrowserHelperObjects,
                               std::wstring(kRunFailedMessage) + kRunStoppedReason}));

    // Stopping during the last enabled step: that step was cut short too.
    TRecordingHost last;
    last.OnStep = [&](TRemovalStep step) {
        if (step == TRemovalStep::RegistryRecovery) last.StopRequested = true;
    };
    RunRemovalSteps(last, kStartButtonSwitches);
    EXPECT_EQ(last.Log.back(), std::wstring(kRunFailedMessage) + kRunStoppedReason);
}

// Records the service operations in order; StopService and DeleteService fail
// for the names given.
class TRecordingServices : public TServiceOperations {
public:
    Lines Calls;
    std::wstring FailStop, FailDelete;

    std::wstring ExpandFolderPlaceholders(const std::wstring& text) override {
        std::wstring result = text;
        if (size_t at = result.find(L"%TEMP%"); at != std::wstring::npos) result.replace(at, 6, L"C:\\Temp");
        return result;
    }
    bool StopService(const std::wstring& name) override {
        Calls.push_back(L"stop " + name);
        return name != FailStop;
    }
    void Pause(int milliseconds) override { Calls.push_back(L"pause " + std::to_wstring(milliseconds)); }
    bool DeleteService(const std::wstring& name) override {
        Calls.push_back(L"delete " + name);
        return name != FailDelete;
    }
    void AddStatus(std::wstring_view line) override { Calls.push_back(L"log " + std::wstring(line)); }

    void Walk(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries) {
        TEntryList list;
        for (auto [name, value] : entries) list.Add(name, value);
        WalkEntries(list, [this](const std::wstring&, const std::wstring& value) {
            return RemoveServiceEntry(value, *this);
        });
    }
};

TEST(ServiceStep, StopsPausesAndDeletesEachServiceInRecipeOrder) {
    TRecordingServices services;
    services.Walk({{L"item1", L"Svc A"}, {L"item2", L"%TEMP%\\B"}, {L"item3", L""}, {L"item4", L"C"}});
    EXPECT_EQ(services.Calls, (Lines{L"stop Svc A", L"pause 2000", L"delete Svc A", L"stop C:\\Temp\\B",
                                     L"pause 2000", L"delete C:\\Temp\\B"}));
}

TEST(ServiceStep, FirstFailureWritesOneLineAndTouchesNoLaterService) {
    const std::wstring failed = std::wstring(L"log ") + kServiceFailedMessage;
    TRecordingServices stopFails;
    stopFails.FailStop = L"A";
    stopFails.Walk({{L"item1", L"A"}, {L"item2", L"B"}});
    EXPECT_EQ(stopFails.Calls, (Lines{L"stop A", failed}));

    TRecordingServices deleteFails;
    deleteFails.FailDelete = L"A";
    deleteFails.Walk({{L"item1", L"A"}, {L"item2", L"B"}});
    EXPECT_EQ(deleteFails.Calls, (Lines{L"stop A", L"pause 2000", L"delete A", failed}));

    TRecordingServices laterFails;
    laterFails.FailStop = L"B";
    laterFails.Walk({{L"item1", L"A"}, {L"item2", L"B"}, {L"item3", L"C"}});
    EXPECT_EQ(laterFails.Calls, (Lines{L"stop A", L"pause 2000", L"delete A", L"stop B", failed}));
}

}  // namespace
}  // namespace purgex
