// COM for the operations that need it (shortcuts, scheduled tasks), loaded when
// one of them first runs: neither program imports the COM libraries' object
// functions, and a run whose recipe names no shortcut or task never loads them.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <utility>

namespace purgex {

// The COM functions these operations call; null members where the system has
// no such library.
struct TComFunctions {
    HRESULT(WINAPI* CoInitializeEx)(LPVOID, DWORD) = nullptr;
    void(WINAPI* CoUninitialize)() = nullptr;
    HRESULT(WINAPI* CoCreateInstance)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*) = nullptr;
    BSTR(WINAPI* SysAllocString)(const OLECHAR*) = nullptr;
    void(WINAPI* SysFreeString)(BSTR) = nullptr;
    void(WINAPI* CoTaskMemFree)(LPVOID) = nullptr;
    bool Complete() const noexcept {
        return CoInitializeEx && CoUninitialize && CoCreateInstance && SysAllocString && SysFreeString &&
               CoTaskMemFree;
    }
};
// Loaded from the system's libraries once; the same every call after.
const TComFunctions& ComFunctions();

// COM for this thread while it lives: initialised here unless the thread has it
// already in another model, which serves as well for in-process objects.
class TComScope {
public:
    TComScope();
    ~TComScope();
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;
    // False when COM cannot be had on this thread; Failure says why.
    explicit operator bool() const noexcept { return Ready; }
    const std::wstring& Failure() const noexcept { return Why; }

private:
    bool Ready = false;
    bool Uninitialize = false;
    std::wstring Why;
};

// One reference to a COM object, released when it goes.
template <typename T>
class TComPtr {
public:
    TComPtr() = default;
    ~TComPtr() { Reset(); }
    TComPtr(TComPtr&& other) noexcept : Object(std::exchange(other.Object, nullptr)) {}
    TComPtr& operator=(TComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            Object = std::exchange(other.Object, nullptr);
        }
        return *this;
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    T* operator->() const noexcept { return Object; }
    T* Get() const noexcept { return Object; }
    explicit operator bool() const noexcept { return Object != nullptr; }
    // Where a call that hands over a reference puts it; released first.
    T** Put() noexcept {
        Reset();
        return &Object;
    }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }
    void Reset() noexcept {
        if (Object) std::exchange(Object, nullptr)->Release();
    }

private:
    T* Object = nullptr;
};

// A string COM owns: one made here, or one a call handed over.
class TBstr {
public:
    TBstr() = default;
    explicit TBstr(const std::wstring& text);
    ~TBstr();
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;
    BSTR Get() const noexcept { return Text; }
    BSTR* Put() noexcept;
    std::wstring Str() const { return Text ? std::wstring(Text) : std::wstring(); }

private:
    BSTR Text = nullptr;
};

// The system's words for a COM failure, with its code.
std::wstring ComErrorText(HRESULT result);

}  // namespace purgex
