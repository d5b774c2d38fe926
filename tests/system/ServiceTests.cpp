// Stopping and deleting real services created in the prefix through `sc`, and
// the service step's order against them.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "common/CommandRunner.h"
#include "common/CommonUnit.h"
#include "core/RemovalRun.h"
#include "TestHost.h"
#include "TestProcesses.h"
#include "common/WindowsSystem.h"

namespace purgex::test {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the service operations against the real service manager and judges them by the state it
// reports afterwards, not just by their return values. A test installs throwaway services, which
// are removed again when their objects go out of scope. For the whole step, a recording subclass
// of the system passes each stop, pause and delete on to the real operation and notes it as a line
// of text; the tests then compare the list of lines. Stopping and deleting finish some time after
// the call returns, so states are polled with a time limit.
struct TServiceHandleTraits {
    using THandle = SC_HANDLE;
    static THandle Invalid() noexcept { return nullptr; }
    static void Close(THandle h) noexcept { ::CloseServiceHandle(h); }
};
using TUniqueService = TUniqueHandle<TServiceHandleTraits>;

// The state of a service by the service manager: running, stopped, pending,
// or gone (no such service).
enum class TState { Gone, Stopped, Running, Other };

// Handles are opened afresh and closed on return, because a service marked for deletion stays
// listed while a handle to it is open. Any failure to open the service counts as Gone. Other
// covers the pending and paused states and a failed query.
TState StateOf(const std::wstring& name) {
    TUniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    TUniqueService service(OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_STATUS));
    if (!service) return TState::Gone;
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service.Get(), &status)) return TState::Other;
    if (status.dwCurrentState == SERVICE_RUNNING) return TState::Running;
    if (status.dwCurrentState == SERVICE_STOPPED) return TState::Stopped;
    return TState::Other;
}

// False means that the state was not seen before the time limit.
bool Becomes(const std::wstring& name, TState state) {
    return WaitUntil([&] { return StateOf(name) == state; }, 10000);
}

// A running service of the fixture program under `name`, removed at the end.
class TTestService {
public:
    // A service left under this name by an interrupted run would make CreateServiceW fail, so it
    // is removed first. Failures here are not reported: callers must assert Running() before
    // relying on the service.
    explicit TTestService(std::wstring name) : Name(std::move(name)) {
        TUniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        Remove(manager.Get());
        // The quotes keep a path with blanks from being split into program and arguments.
        const std::wstring binary = L"\"" + FixturePath(L"PurgexTestService.exe") + L"\"";
        TUniqueService service(CreateServiceW(manager.Get(), Name.c_str(), Name.c_str(), SERVICE_ALL_ACCESS,
                                              SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                              SERVICE_ERROR_IGNORE, binary.c_str(), nullptr, nullptr, nullptr,
                                              nullptr, nullptr));
        if (service) StartServiceW(service.Get(), 0, nullptr);
    }
    // Runs also when a failed assertion leaves the test early. If the test has deleted the service
    // already, Remove finds nothing and returns.
    ~TTestService() {
        TUniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        Remove(manager.Get());
    }
    TTestService(const TTestService&) = delete;
    TTestService& operator=(const TTestService&) = delete;

    // Not a plain query: it waits, since StartServiceW returns before the service is up.
    bool Running() const { return Becomes(Name, TState::Running); }
    const std::wstring Name;

private:
    void Remove(SC_HANDLE manager) {
        TUniqueService service(OpenServiceW(manager, Name.c_str(), SERVICE_ALL_ACCESS));
        if (!service) return;
        SERVICE_STATUS status;
        // The result is ignored: a service that is already stopped refuses the control, and must
        // be deleted all the same.
        ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
        ::DeleteService(service.Get());
        // Deletion only marks the service; it goes once it has stopped and its last handle is
        // closed. Kept open, this handle would hold the name through the whole wait below.
        service.Reset();
        WaitUntil([&] { return StateOf(Name) == TState::Gone; }, 10000);
    }
};

// With the name split at its blanks, the tool would be asked about a service called Purgex, and
// this one would go on running.
TEST(Services, StopAndDeleteTakeTheWholeNameAsOneArgument) {
    TTestService service(L"Purgex Test Service Blank");
    ASSERT_TRUE(service.Running());
    EXPECT_TRUE(StopService(service.Name));
    EXPECT_TRUE(Becomes(service.Name, TState::Stopped));
    EXPECT_TRUE(DeleteService(service.Name));
    EXPECT_TRUE(Becomes(service.Name, TState::Gone));
}

TEST(Services, AbsentServiceStillGivesTrue) {
    // The tool ran; what it made of the name is not looked at.
    for (const wchar_t* name : {L"Purgex No Such Service", L""}) {
        EXPECT_TRUE(StopService(name)) << name;
        EXPECT_TRUE(DeleteService(name)) << name;
    }
}

// The service step with the system's operations, recording after each one
// what the service manager says of both services.
class TObservedServices : public TWindowsSystem {
public:
    TObservedServices(std::wstring a, std::wstring b, TWindowsSystemOptions options)
        : TWindowsSystem(options), A(std::move(a)), B(std::move(b)) {}
    std::vector<std::wstring> Events;
    // Starts far above any pause used here, so the first one measured replaces it.
    std::chrono::milliseconds ShortestPause{std::chrono::hours(1)};

    bool StopService(const std::wstring& name) override {
        bool result = TWindowsSystem::StopService(name);
        // The tool only asks the service to stop; give it the time to do so.
        Becomes(name, TState::Stopped);
        Record(L"stop " + name);
        return result;
    }
    bool Pause(int milliseconds) override {
        const Clock::time_point start = Clock::now();
        bool whole = TWindowsSystem::Pause(milliseconds);
        // Keeping the minimum lets one check cover all pauses: 2003 and then 2011 ms leave 2003.
        ShortestPause = std::min(ShortestPause,
                                 std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
        // The text holds the time asked for, not the time measured, so the expected lines are the
        // same on every run.
        Events.push_back(L"pause " + std::to_wstring(milliseconds) + (whole ? L"" : L" cut short"));
        return whole;
    }
    bool DeleteService(const std::wstring& name) override {
        bool result = TWindowsSystem::DeleteService(name);
        // The result is not needed: if the service is still there, the recorded state shows it.
        Becomes(name, TState::Gone);
        Record(L"delete " + name);
        return result;
    }

private:
    static const wchar_t* Text(TState state) {
        switch (state) {
        case TState::Gone: return L"gone";
        case TState::Stopped: return L"stopped";
        case TState::Running: return L"running";
        case TState::Other: return L"pending";
        }
        // The switch has no default, so a new state without a case of its own would be recorded as
        // a question mark.
        return L"?";
    }
    // Both services are read after each operation, so one that touched the wrong service, or came
    // too early, shows in the line.
    void Record(const std::wstring& what) {
        Events.push_back(what + L": " + Text(StateOf(A)) + L", " + Text(StateOf(B)));
    }
    std::wstring A, B;
};

// The options keep the address of control, so it must outlive the system built from them. The
// tests declare the host first for that reason.
TWindowsSystemOptions ApplicationWaitWith(const TRunControl& control) {
    TWindowsSystemOptions options;
    options.Wait = ApplicationWait();
    options.Wait.Control = &control;
    return options;
}

TEST(Services, ServiceStepStopsPausesAndDeletesEachInRecipeOrder) {
    TTestService a(L"Purgex Step Service A"), b(L"PurgexStepServiceB");
    ASSERT_TRUE(a.Running() && b.Running());
    TTestHost host;
    // Reading ends at item3, so only the first two items give events and traces below.
    host.Add(L"SERVICE", {{L"item1", a.Name.c_str()}, {L"item2", b.Name.c_str()}, {L"item3", L""},
                          {L"item4", L"Purgex Never Reached"}});
    TObservedServices services(a.Name, b.Name, ApplicationWaitWith(host.Control));
    TStepContext context{host, services};
    RemoveServices(context);
    // The second service is still running in the first three lines: it is not touched until the
    // first is gone. Comparing the whole list also rules out extra operations.
    EXPECT_EQ(services.Events, (std::vector<std::wstring>{
                                   L"stop Purgex Step Service A: stopped, running",
                                   L"pause 2000",
                                   L"delete Purgex Step Service A: gone, running",
                                   L"stop PurgexStepServiceB: gone, stopped",
                                   L"pause 2000",
                                   L"delete PurgexStepServiceB: gone, gone",
                               }));
    EXPECT_GE(services.ShortestPause, std::chrono::milliseconds(2000));
    ASSERT_EQ(host.Traces.size(), 2u);
    for (const TTrace& trace : host.Traces) EXPECT_EQ(trace.Outcome, TTraceOutcome::Removed) << trace.Name;
}

// A timer callback takes no pointer of the caller's, so the control is passed through this global.
// It must be set before the timer starts.
TRunControl* StopOnTimer = nullptr;
void CALLBACK RequestStopNow(HWND, UINT, UINT_PTR, DWORD) { StopOnTimer->RequestStop(); }

// Closed during the pause after the first stop, with the service step switched
// on: the pause ends early, and the service that may still be stopping is not
// deleted; nothing later is touched.
TEST(Services, PauseCutShortByAStopDeletesNothing) {
    TTestService a(L"Purgex Cut Service A"), b(L"PurgexCutServiceB");
    ASSERT_TRUE(a.Running() && b.Running());
    TTestHost host;
    host.Add(L"SERVICE", {{L"item1", a.Name.c_str()}, {L"item2", b.Name.c_str()}});
    TObservedServices services(a.Name, b.Name, ApplicationWaitWith(host.Control));
    StopOnTimer = &host.Control;
    // The close arrives as a message while the pause handles the thread's messages.
    const UINT_PTR timer = SetTimer(nullptr, 0, 300, RequestStopNow);
    ASSERT_NE(timer, 0u);
    TStepContext context{host, services};
    // The braces set every switch to false, so the service step is the only one on.
    TStepSwitches servicesOnly{};
    servicesOnly[static_cast<size_t>(TRemovalStep::Services)] = true;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(RunRemovalSteps(context, servicesOnly));
    // Killed before the host goes out of scope, since the callback reaches into it.
    KillTimer(nullptr, timer);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(services.Events, (std::vector<std::wstring>{L"stop Purgex Cut Service A: stopped, running",
                                                          L"pause 2000 cut short"}));
    // This also shows that a pause was measured at all: the starting value of one hour would fail.
    EXPECT_LT(services.ShortestPause, std::chrono::milliseconds(2000));
    // The first service is stopped but still installed, and the second was never asked to stop.
    EXPECT_EQ(StateOf(a.Name), TState::Stopped);
    EXPECT_EQ(StateOf(b.Name), TState::Running);
    EXPECT_EQ(host.Log.back(), std::wstring(kRunFailedMessage) + kRunStoppedReason);
}

}  // namespace
}  // namespace purgex::test
