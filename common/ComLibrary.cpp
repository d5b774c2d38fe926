#include "common/ComLibrary.h"
#include "common/ShellLibraries.h"

#include "common/Encoding.h"
#include "common/SystemFunctions.h"

namespace purgex {

const TComFunctions& ComFunctions() {
    static const TComFunctions functions = [] {
        TComFunctions found;
        // From the system folder only, as the shell's libraries are; they stay
        // loaded while the process runs.
        const HMODULE ole32 = LoadSystemLibrary(L"ole32.dll");
        const HMODULE oleaut32 = LoadSystemLibrary(L"oleaut32.dll");
        found.CoInitializeEx = LookUpFunction<decltype(found.CoInitializeEx)>(ole32, "CoInitializeEx");
        found.CoUninitialize = LookUpFunction<decltype(found.CoUninitialize)>(ole32, "CoUninitialize");
        found.CoCreateInstance = LookUpFunction<decltype(found.CoCreateInstance)>(ole32, "CoCreateInstance");
        found.CoTaskMemFree = LookUpFunction<decltype(found.CoTaskMemFree)>(ole32, "CoTaskMemFree");
        found.SysAllocString = LookUpFunction<decltype(found.SysAllocString)>(oleaut32, "SysAllocString");
        found.SysFreeString = LookUpFunction<decltype(found.SysFreeString)>(oleaut32, "SysFreeString");
        return found;
    }();
    return functions;
}

TComScope::TComScope() {
    const TComFunctions& com = ComFunctions();
    if (!com.Complete()) {
        Why = L"the system's COM libraries (ole32.dll, oleaut32.dll) cannot be loaded";
        return;
    }
    const HRESULT result = com.CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (SUCCEEDED(result)) {
        Ready = Uninitialize = true;
    } else if (result == RPC_E_CHANGED_MODE) {
        Ready = true;
    } else {
        Why = L"COM cannot be initialised: " + ComErrorText(result);
    }
}

TComScope::~TComScope() {
    if (Uninitialize) ComFunctions().CoUninitialize();
}

TBstr::TBstr(const std::wstring& text) : Text(ComFunctions().SysAllocString(text.c_str())) {}

TBstr::~TBstr() {
    if (Text) ComFunctions().SysFreeString(Text);
}

BSTR* TBstr::Put() noexcept {
    if (Text) ComFunctions().SysFreeString(Text);
    Text = nullptr;
    return &Text;
}

std::wstring ComErrorText(HRESULT result) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring code = L"0x";
    for (int shift = 28; shift >= 0; shift -= 4) code += digits[(static_cast<unsigned long>(result) >> shift) & 0xF];
    // A Win32 code wrapped as a result reads as its own text.
    std::wstring text = HRESULT_FACILITY(result) == FACILITY_WIN32 ? SystemErrorText(HRESULT_CODE(result))
                                                                   : SystemErrorText(static_cast<DWORD>(result));
    return text.empty() ? L"error " + code : text + L" (" + code + L")";
}

}  // namespace purgex
