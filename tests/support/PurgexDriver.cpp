/*
 * Steers a separately running program through nothing but its process id and window handles. A
 * started process supplies the id, enumeration turns the id into top-level windows, and a control
 * identifier then leads to a child window whose text can be read or whose button can be pressed.
 * Texts are fetched with sent messages under a time limit, so a hung program cannot block the
 * test, while clicks are posted and return at once. Whatever follows a click therefore has to be
 * polled for, which is what WaitUntil does for windows and boxes.
 */
#include "PurgexDriver.h"

#include <cstdlib>
#include <iterator>

#include "app/ControlIds.h"

namespace purgex::test {

std::wstring FromUnixPath(std::string_view unixPath) {
    std::wstring path = L"Z:";
    // The step through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (char c : unixPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return path;
}

std::wstring PathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? FromUnixPath(value) : std::wstring();
}

std::wstring PurgexPath() { return PathFromEnvironment("PURGEX_EXE"); }

std::wstring VariantPath(const std::wstring& name) {
    return PathFromEnvironment("PURGEX_VARIANTS_DIR") + L"\\" + name + L".exe";
}

std::wstring TempFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, path);
    return path;
}

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
    // Sharing has to allow the access other holders already have, or the open fails while a
    // program is still writing the file. On failure `bytes` keeps its old content, since it is
    // cleared only after the open.
    TUniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    bytes.clear();
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    return true;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!condition()) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 0x20, 32 ms. The condition is tested before the clock, so even a timeout of 0
        // tests it once.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

int RunFixture(const std::wstring& name, const std::wstring& arguments) {
    return RunToExit(PathFromEnvironment("PURGEX_FIXTURES_DIR") + L"\\" + name, {arguments});
}

std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
    // WM_GETTEXT counts the terminator in its buffer size, hence one more than the length. The
    // text is then cut to what was really copied, which is nothing if the second message times
    // out.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        5000, &copied);
    text.resize(copied);
    return text;
}

std::vector<std::wstring> LogLines(HWND memo) {
    std::wstring text = WindowText(memo);
    std::vector<std::wstring> lines;
    size_t start = 0;
    // "a\r\nb\r\n" gives "a" and "b": the ends are found at 1 and 4, and `start` stops at 6, the
    // text's size, so no last piece is added. An empty line in the middle is kept.
    for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void PressKey(WORD key, std::initializer_list<WORD> held) {
    auto input = [](WORD code, bool up) {
        INPUT event = {};
        event.type = INPUT_KEYBOARD;
        event.ki.wVk = code;
        event.ki.wScan = static_cast<WORD>(MapVirtualKeyW(code, MAPVK_VK_TO_VSC));
        event.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        return event;
    };
    std::vector<INPUT> events;
    for (WORD modifier : held) events.push_back(input(modifier, false));
    events.push_back(input(key, false));
    events.push_back(input(key, true));
    // Modifiers go up in reverse order, as fingers would: with Ctrl and Shift held the events are
    // Ctrl, Shift and key down, then key, Shift and Ctrl up. One SendInput call sends all six, so
    // no other input can fall between them.
    for (auto modifier = std::rbegin(held); modifier != std::rend(held); ++modifier)
        events.push_back(input(*modifier, true));
    SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
}

HWND FocusedWindow(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

void Settle(HWND window, int queued) {
    DWORD_PTR ignored = 0;
    // Makes `queued` + 1 round trips, 65 for the default of 64, and gives up at the first that
    // fails or takes over ten seconds.
    for (int round = 0; round <= queued; ++round)
        if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored)) return;
}

namespace {

struct TTopLevelSearch {
    DWORD ProcessId;
    const wchar_t* ClassName;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TTopLevelSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (owner == search->ProcessId && (!search->ClassName || lstrcmpW(name, search->ClassName) == 0))
        search->Found.push_back(window);
    return TRUE;
}

struct TChildSearch {
    int Id;
    HWND Found;
};

BOOL CALLBACK FindChildById(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TChildSearch*>(data);
    if (GetDlgCtrlID(window) != search->Id) return TRUE;
    search->Found = window;
    // FALSE ends the enumeration, so the first match wins; CollectTopLevel returns TRUE to see
    // every window.
    return FALSE;
}

}  // namespace

HWND FindControl(HWND window, int id) {
    TChildSearch search{id, nullptr};
    EnumChildWindows(window, FindChildById, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::vector<HWND> TopLevelWindows(DWORD processId, const wchar_t* className) {
    TTopLevelSearch search{processId, className, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::wstring MessageBoxText(HWND box) { return WindowText(GetDlgItem(box, 0xFFFF)); }

void PressOk(HWND box) {
    HWND ok = GetDlgItem(box, IDOK);
    if (!ok) ok = GetDlgItem(box, IDCANCEL);
    PostMessageW(ok, BM_CLICK, 0, 0);
}

TPurgexProcess::TPurgexProcess(const std::wstring& exePath, const std::vector<std::wstring>& environment) {
    std::wstring block;
    if (!environment.empty()) {
        wchar_t* own = GetEnvironmentStringsW();
        for (const wchar_t* entry = own; *entry; entry += lstrlenW(entry) + 1) {
            std::wstring_view text(entry);
            bool replaced = false;
            for (const std::wstring& change : environment) {
                size_t equals = change.find(L'=');
                // The comparison includes the equals sign, so "TEMP=x" replaces "Temp=..." but
                // leaves "TEMPDIR=..." alone.
                if (text.size() > equals && _wcsnicmp(text.data(), change.c_str(), equals + 1) == 0) replaced = true;
            }
            if (!replaced) block.append(text).push_back(L'\0');
        }
        FreeEnvironmentStringsW(own);
        for (const std::wstring& change : environment) block.append(change).push_back(L'\0');
        // An environment block is a run of NUL-terminated texts closed by one further NUL.
        block.push_back(L'\0');
    }
    TStartOptions options;
    options.Flags = CREATE_UNICODE_ENVIRONMENT;
    // Without changes a null block makes the child inherit this process's environment.
    options.Environment = block.empty() ? nullptr : block.data();
    TStartedProcess started = StartProcess(exePath, options);
    Process = std::move(started.Process);
    ProcessId = started.Id;
}

TPurgexProcess::~TPurgexProcess() { EndIfRunning(Process); }

HWND TPurgexProcess::WaitForMainWindow(DWORD timeoutMs) {
    WaitUntil(
        [&] {
            for (HWND window : TopLevelWindows(ProcessId, kMainWindowClass))
                if (IsWindowVisible(window)) MainWindow = window;
            // A window found by an earlier call satisfies this at once, even if it has been hidden
            // since.
            return MainWindow != nullptr;
        },
        timeoutMs);
    return MainWindow;
}

HWND TPurgexProcess::Control(int id) {
    if (!MainWindow && !WaitForMainWindow()) return nullptr;
    return FindControl(MainWindow, id);
}

HWND TPurgexProcess::WaitForMessageBox(DWORD timeoutMs) {
    HWND box = nullptr;
    WaitUntil(
        [&] {
            // #32770 is the system's class for dialogs, so any visible dialog of the process
            // counts as a box.
            for (HWND window : TopLevelWindows(ProcessId, L"#32770"))
                if (IsWindowVisible(window)) box = window;
            return box != nullptr;
        },
        timeoutMs);
    return box;
}

bool TPurgexProcess::WaitForExit(DWORD timeoutMs) {
    return Process && WaitForSingleObject(Process.Get(), timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace purgex::test
