// Move-only ownership of the system's handles. The traits name the close
// function and the value that means "no handle".
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <utility>

namespace purgex {

// Holds one handle or the traits' Invalid() value, and that value alone decides whether there is
// anything to close. Each way out of the object swaps Invalid() or a new handle in, so no two
// objects end up closing the same handle after a move.
template <typename Traits>
class TUniqueHandle {
public:
    using THandle = typename Traits::THandle;

    TUniqueHandle() noexcept = default;
    explicit TUniqueHandle(THandle handle) noexcept : Handle(handle) {}
    TUniqueHandle(TUniqueHandle&& other) noexcept : Handle(other.Release()) {}
    // The moved-from object is left empty, and the handle held here before is closed by Reset.
    TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    TUniqueHandle(const TUniqueHandle&) = delete;
    TUniqueHandle& operator=(const TUniqueHandle&) = delete;
    ~TUniqueHandle() { Reset(); }

    THandle Get() const noexcept { return Handle; }
    explicit operator bool() const noexcept { return Handle != Traits::Invalid(); }
    THandle Release() noexcept { return std::exchange(Handle, Traits::Invalid()); }
    // The new handle is stored before the old one is closed. Do not pass the handle already held:
    // it would be closed and still kept.
    void Reset(THandle handle = Traits::Invalid()) noexcept {
        THandle old = std::exchange(Handle, handle);
        if (old != Traits::Invalid()) Traits::Close(old);
    }
    // For functions that hand a handle back through a pointer.
    THandle* Put() noexcept {
        // The callee overwrites the field unseen, so a handle still held would leak. Emptying it
        // first also means that a call that writes nothing leaves the object empty.
        Reset();
        return &Handle;
    }

private:
    THandle Handle = Traits::Invalid();
};

struct TKernelHandleTraits {  // processes, threads, events: null when absent
    using THandle = HANDLE;
    static THandle Invalid() noexcept { return nullptr; }
    static void Close(THandle h) noexcept { ::CloseHandle(h); }
};
// CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so these handles need their own
// traits although CloseHandle closes both kinds.
struct TFileHandleTraits {  // CreateFileW and Toolhelp snapshots
    using THandle = HANDLE;
    static THandle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(THandle h) noexcept { ::CloseHandle(h); }
};
// A search handle must go to FindClose; CloseHandle is the wrong function for it.
struct TFindHandleTraits {
    using THandle = HANDLE;
    static THandle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(THandle h) noexcept { ::FindClose(h); }
};
struct TRegKeyTraits {
    using THandle = HKEY;
    static THandle Invalid() noexcept { return nullptr; }
    static void Close(THandle h) noexcept { ::RegCloseKey(h); }
};
struct TModuleTraits {
    using THandle = HMODULE;
    static THandle Invalid() noexcept { return nullptr; }
    static void Close(THandle h) noexcept { ::FreeLibrary(h); }
};
// DeleteObject fails while the object is selected into a device context, so select it out before
// the owner goes.
struct TGdiObjectTraits {
    using THandle = HGDIOBJ;
    static THandle Invalid() noexcept { return nullptr; }
    static void Close(THandle h) noexcept { ::DeleteObject(h); }
};

struct TLocalMemoryTraits {  // what the system hands over with LocalAlloc
    using THandle = HLOCAL;
    static THandle Invalid() noexcept { return nullptr; }
    static void Close(THandle h) noexcept { ::LocalFree(h); }
};

using TUniqueKernelHandle = TUniqueHandle<TKernelHandleTraits>;
using TUniqueFile = TUniqueHandle<TFileHandleTraits>;
using TUniqueFind = TUniqueHandle<TFindHandleTraits>;
using TUniqueKey = TUniqueHandle<TRegKeyTraits>;
using TUniqueModule = TUniqueHandle<TModuleTraits>;
using TUniqueGdiObject = TUniqueHandle<TGdiObjectTraits>;
using TUniqueLocalMemory = TUniqueHandle<TLocalMemoryTraits>;

// Runs a clean-up when the scope ends, on every path.
template <typename F>
class TScopeExit {
public:
    explicit TScopeExit(F f) : Action(std::move(f)) {}
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;
    // Destructors are noexcept by default, so an action that throws ends the program.
    ~TScopeExit() { Action(); }

private:
    F Action;
};

}  // namespace purgex
