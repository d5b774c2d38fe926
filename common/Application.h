// The application object: the GUI thread's message loop, the nested handling of
// waiting messages used by the waits, and the terminating flag that a quit
// request sets.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace purgex {

// What a wait keeps going while it sleeps: the thread's waiting messages.
class TMessagePump {
public:
    virtual ~TMessagePump() = default;
    // Handles every message waiting in the thread's queue.
    virtual void ProcessMessages() = 0;
    // True once a quit request has been taken: waits in progress end.
    virtual bool Terminated() const = 0;
};

class TApplication : public TMessagePump {
public:
    // Sees a message before it is dispatched; true when it has handled it
    // (dialog navigation, key preview).
    using TMessageFilter = std::function<bool(MSG&)>;
    using TFilterId = unsigned;

    static TApplication& Instance();

    // Runs the message loop until a quit request; gives its exit code.
    int Run();

    // Handles every message waiting in the thread's queue. A quit request taken
    // here marks the application as terminating and is posted again, so that the
    // main loop still ends.
    void ProcessMessages() override;

    // Waits for one message and handles it, for a nested loop such as a modal
    // window's. A quit request taken here marks the application as terminating,
    // is posted again for the outer loops, and gives false.
    bool HandleMessage();

    bool Terminated() const noexcept override { return IsTerminated; }
    // Marks the application as terminating: waits in progress end.
    void Terminate() noexcept { IsTerminated = true; }

    // The window that owns the program's windows and the tools it starts.
    HWND MainWindow() const noexcept { return Main; }
    void SetMainWindow(HWND window) noexcept { Main = window; }

    // Filters see messages in the order they were added. A filter may be added
    // or removed while messages are being filtered, also by a filter itself
    // (a window destroyed by the key it was handed); one removed is not called
    // again.
    TFilterId AddMessageFilter(TMessageFilter filter);
    void RemoveMessageFilter(TFilterId id) noexcept;

private:
    void Dispatch(MSG& message);

    bool IsTerminated = false;
    HWND Main = nullptr;
    struct TFilterEntry {
        TFilterId Id;
        std::shared_ptr<const TMessageFilter> Filter;
    };
    std::vector<TFilterEntry> Filters;
    TFilterId LastFilterId = 0;
};

// The application's title: the executable's file name up to its first full
// stop, in lower case after the first letter. Captions of the program's boxes.
std::wstring ApplicationTitle();

}  // namespace purgex
