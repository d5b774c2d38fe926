// Stopping and deleting real services created in the prefix through `sc`, and
// the service step's order against them.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "CommandRunner.h"
#include "CommonUnit.h"
#include "RemovalRun.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

using Clock = std::chrono::steady_clock;

struct TServiceHandleTraits {
    using THandle = SC_HANDLE;
    static THandle Invalid() noexcept { return nullptr; }
    static void Close(THandle h) noexcept { ::CloseServiceHandle(h); }
};
using TUniqueService = TUniqueHandle<TServiceHandleTraits>;

// The state of a service by the service manager: running, stopped, pending,
// or gone (no such service).
enum class TState { Gone, Stopped, Running, Other };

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

bool Becomes(const std::wstring& name, TState state) {
    return WaitUntil([&] { return StateOf(name) == state; }, 10000);
}

// A running service of the fixture program under `name`, removed at the end.
class TTestService {
public:
    explicit TTestService(std::wstring name) : Name(std::move(name)) {
        TUniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        Remove(manager.Get());
        const std::wstring binary = L"\"" + FixturePath(L"PurgexTestService.exe") + L"\"";
        TUniqueService service(CreateServiceW(manager.Get(), Name.c_str(), Name.c_str(), SERVICE_ALL_ACCESS,
                                              SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                              SERVICE_ERROR_IGNORE, binary.c_str(), nullptr, nullptr, nullptr,
                                              nullptr, nullptr));
        if (service) StartServiceW(service.Get(), 0, nullptr);
    }
    ~TTestService() {
        TUniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        Remove(manager.Get());
    }
    TTestService(const TTestService&) = delete;
    TTestService& operator=(const TTestService&) = delete;

    bool Running() const { return Becomes(Name, TState::Running); }
    const std::wstring Name;

private:
    void Remove(SC_HANDLE manager) {
        TUniqueService service(OpenServiceW(manager, Name.c_str(), SERVICE_ALL_ACCESS));
        if (!service) return;
        SERVICE_STATUS status;
        ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
        ::DeleteService(service.Get());
        service.Reset();
        WaitUntil([&] { return StateOf(Name) == TState::Gone; }, 10000);
    }
};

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

// The service step's rule with the system's operations, recording after each
// one what the service manager says of both services.
class TObservedServices : public TServiceOperations {
public:
    TObservedServices(std::wstring a, std::wstring b) : A(std::move(a)), B(std::move(b)) {}
    std::vector<std::wstring> Events;
    std::chrono::milliseconds ShortestPause{std::chrono::hours(1)};

    std::wstring ExpandFolderPlaceholders(const std::wstring& text) override {
        return purgex::ExpandFolderPlaceholders(text);
    }
    bool StopService(const std::wstring& name) override {
        bool result = purgex::StopService(name);
        // The tool only asks the service to stop; give it the time to do so.
        Becomes(name, TState::Stopped);
        Record(L"stop " + name);
        return result;
    }
    void Pause(int milliseconds) override {
        const Clock::time_point start = Clock::now();
        DelayWithMessages(nullptr, milliseconds);
        ShortestPause = std::min(ShortestPause,
                                 std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
        Events.push_back(L"pause " + std::to_wstring(milliseconds));
    }
    bool DeleteService(const std::wstring& name) override {
        bool result = purgex::DeleteService(name);
        Becomes(name, TState::Gone);
        Record(L"delete " + name);
        return result;
    }
    void AddStatus(std::wstring_view line) override { Events.emplace_back(line); }

private:
    static const wchar_t* Text(TState state) {
        switch (state) {
        case TState::Gone: return L"gone";
        case TState::Stopped: return L"stopped";
        case TState::Running: return L"running";
        case TState::Other: return L"pending";
        }
        return L"?";
    }
    void Record(const std::wstring& what) {
        Events.push_back(what + L": " + Text(StateOf(A)) + L", " + Text(StateOf(B)));
    }
    std::wstring A, B;
};

TEST(Services, ServiceStepStopsPausesAndDeletesEachInRecipeOrder) {
    TTestService a(L"Purgex Step Service A"), b(L"PurgexStepServiceB");
    ASSERT_TRUE(a.Running() && b.Running());
    TEntryList section;
    section.Add(L"item1", a.Name);
    section.Add(L"item2", b.Name);
    section.Add(L"item3", L"");
    section.Add(L"item4", L"Purgex Never Reached");
    TObservedServices services(a.Name, b.Name);
    WalkEntries(section, [&](const std::wstring&, const std::wstring& value) {
        return RemoveServiceEntry(value, services);
    });
    EXPECT_EQ(services.Events, (std::vector<std::wstring>{
                                   L"stop Purgex Step Service A: stopped, running",
                                   L"pause 2000",
                                   L"delete Purgex Step Service A: gone, running",
                                   L"stop PurgexStepServiceB: gone, stopped",
                                   L"pause 2000",
                                   L"delete PurgexStepServiceB: gone, gone",
                               }));
    EXPECT_GE(services.ShortestPause, std::chrono::milliseconds(2000));
}

}  // namespace
}  // namespace purgex::test
