/*
 * Checks the driver that runs the removal steps: their order, the switches, and how a failure or a
 * stop ends the run. TStepRecordingHost stands in for the real steps, writing a step's message to
 * the log and then calling the test's OnStep hook, which may note the step, throw or ask for a
 * stop. The local RunRemovalSteps gives the driver this host and a new recording system. The tests
 * then compare the host's log, which the driver clears at the start of a run, or the steps noted
 * by the hook.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "core/PurgexError.h"
#include "RecordingSystem.h"
#include "core/RemovalRun.h"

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
    // Reached only by a value without a case above; the "?" then shows up in the log comparison.
    return L"?";
}

// Records the log as the window would hold it; each step writes its message and
// then does what the test asks of it.
class TStepRecordingHost : public test::TRecordingHost {
public:
    std::function<void(TRemovalStep)> OnStep;

    // The message goes first, so a step that throws in OnStep still leaves its own line before the
    // failure line.
    void RunStep(TRemovalStep step, TStepContext&) override {
        AddStatus(StepMessage(step));
        if (OnStep) OnStep(step);
    }
};

// The driver with the steps of the host; no step reaches the system.
bool RunRemovalSteps(TStepRecordingHost& host, const TStepSwitches& switches) {
    test::TRecordingSystem system;
    TStepContext context{host, system};
    // The qualified name picks the driver under test, not this helper of the same name.
    const bool complete = purgex::RunRemovalSteps(context, switches);
    // The host's RunStep doesn't use the system, so any call recorded here would come from the
    // driver itself.
    EXPECT_TRUE(system.Calls.empty());
    return complete;
}

TEST(RemovalRun, StartButtonRunsEveryStepButServicesInOrder) {
    TStepRecordingHost host;
    RunRemovalSteps(host, kStartButtonSwitches);
    EXPECT_EQ(host.Log, (Lines{kRunStartMessage, kStepMessageProcesses, kStepMessageBrowserHelperObjects,
                               kStepMessageStartupEntries, kStepMessageUninstallEntries, kStepMessageRegistryKeys,
                               kStepMessageFiles, kStepMessageRegistryRecovery, kRunCompleteMessage}));
    // A second run starts from an empty log and repeats the whole removal.
    Lines first = host.Log;
    // The same host is used again, so lines kept from the first run would make the logs differ.
    RunRemovalSteps(host, kStartButtonSwitches);
    EXPECT_EQ(host.Log, first);
}

TEST(RemovalRun, EachSwitchRunsOnlyItsOwnStep) {
    TStepRecordingHost host;
    RunRemovalSteps(host, TStepSwitches{});
    EXPECT_EQ(host.Log, (Lines{kRunStartMessage, kRunCompleteMessage}));

    // Switch i belongs to the step at place i of kRemovalStepOrder; the same index is used for
    // both.
    for (size_t i = 0; i < kRemovalStepCount; ++i) {
        TStepSwitches one{};
        one[i] = true;
        RunRemovalSteps(host, one);
        EXPECT_EQ(host.Log, (Lines{kRunStartMessage, StepMessage(kRemovalStepOrder[i]), kRunCompleteMessage})) << i;
    }
    TStepSwitches all;
    all.fill(true);
    std::vector<TRemovalStep> ran;
    // Set only now, so that the single-step runs above aren't noted in ran.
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
        TStepRecordingHost host;
        host.OnStep = [&](TRemovalStep step) {
            // This step has enabled steps on both sides, so the log shows that the earlier ones
            // ran and that the registry key, file and recovery steps didn't.
            if (step == TRemovalStep::UninstallEntries) {
                host.AddStatus(L"written before the failure");
                c.Raise();
                host.AddStatus(L"never written");
            }
        };
        RunRemovalSteps(host, kStartButtonSwitches);
        // The failure line takes the place of kRunCompleteMessage, and what the step wrote before
        // it failed stays.
        EXPECT_EQ(host.Log, (Lines{kRunStartMessage, kStepMessageProcesses, kStepMessageBrowserHelperObjects,
                                   kStepMessageStartupEntries, kStepMessageUninstallEntries,
                                   L"written before the failure", kRunFailedMessage + c.Expected}))
            << c.Name;
    }
}

TEST(RemovalRun, FirstStepFailingLeavesStartLineStepMessageAndFailureLine) {
    // As with no recipe open: the first section read fails.
    TStepRecordingHost host;
    // Throws in whichever step runs; the single step message in the log proves that no second step
    // was started.
    host.OnStep = [](TRemovalStep) { throw TPurgexError(L"No removal recipe is open"); };
    RunRemovalSteps(host, kStartButtonSwitches);
    EXPECT_EQ(host.Log, (Lines{kRunStartMessage, kStepMessageProcesses,
                               std::wstring(kRunFailedMessage) + L"No removal recipe is open"}));
}

TEST(RemovalRun, NoStepStartsOnceTheHostIsStopping) {
    // The close arrives during the browser helper object step's wait.
    TStepRecordingHost host;
    std::vector<TRemovalStep> ran;
    host.OnStep = [&](TRemovalStep step) {
        ran.push_back(step);
        // The step itself returns normally, so it is the driver that has to notice the request
        // before it starts the next step.
        if (step == TRemovalStep::BrowserHelperObjects) host.StopRequested = true;
    };
    RunRemovalSteps(host, kStartButtonSwitches);
    EXPECT_EQ(ran, (std::vector<TRemovalStep>{TRemovalStep::Processes, TRemovalStep::BrowserHelperObjects}));
    EXPECT_EQ(host.Log, (Lines{kRunStartMessage, kStepMessageProcesses, kStepMessageBrowserHelperObjects,
                               std::wstring(kRunFailedMessage) + kRunStoppedReason}));

    // Stopping during the last enabled step: that step was cut short too.
    TStepRecordingHost last;
    last.OnStep = [&](TRemovalStep step) {
        if (step == TRemovalStep::RegistryRecovery) last.StopRequested = true;
    };
    RunRemovalSteps(last, kStartButtonSwitches);
    // RegistryRecovery has no step after it, so the driver must ask once more before it reports
    // the run as complete.
    EXPECT_EQ(last.Log.back(), std::wstring(kRunFailedMessage) + kRunStoppedReason);
}

}  // namespace
}  // namespace purgex
