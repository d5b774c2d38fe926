#include "core/RecipeLint.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include "core/FolderPlaceholders.h"
#include "core/RecipeLines.h"
#include "core/RemovalRules.h"
#include "core/TextRules.h"

namespace purgex {

namespace {

// ---------------------------------------------------------------------------
// What the rules know about Windows. Names are compared with a to z folded.

// Processes that the system cannot do without, or that the removal itself uses.
constexpr std::wstring_view kSystemProcesses[] = {
    L"svchost.exe",  L"explorer.exe", L"winlogon.exe", L"csrss.exe",    L"lsass.exe",     L"services.exe",
    L"smss.exe",     L"wininit.exe",  L"dwm.exe",      L"conhost.exe",  L"rundll32.exe",  L"regsvr32.exe",
    L"sc.exe",       L"spoolsv.exe",  L"taskhost.exe", L"taskhostw.exe", L"sihost.exe",   L"ctfmon.exe",
    L"dllhost.exe",  L"lsm.exe",      L"wmiprvse.exe", L"fontdrvhost.exe", L"audiodg.exe", L"msmpeng.exe",
    L"searchindexer.exe", L"taskmgr.exe", L"cmd.exe",   L"powershell.exe", L"userinit.exe",
};

// Services of Windows itself, by the names `sc` takes.
constexpr std::wstring_view kSystemServices[] = {
    L"wuauserv",     L"WinDefend",    L"EventLog",     L"RpcSs",         L"RpcEptMapper", L"DcomLaunch",
    L"LanmanServer", L"LanmanWorkstation", L"Dhcp",    L"Dnscache",      L"BFE",          L"MpsSvc",
    L"CryptSvc",     L"BITS",         L"Winmgmt",      L"Schedule",      L"SamSs",        L"PlugPlay",
    L"Power",        L"ProfSvc",      L"gpsvc",        L"EventSystem",   L"SENS",         L"Themes",
    L"AudioSrv",     L"AudioEndpointBuilder", L"Spooler", L"TrustedInstaller", L"W32Time", L"wscsvc",
    L"SecurityHealthService", L"WdNisSvc", L"Sense",   L"LSM",           L"TermService",  L"UserManager",
    L"nsi",          L"NlaSvc",       L"netprofm",     L"Netlogon",      L"iphlpsvc",     L"Appinfo",
    L"seclogon",     L"ShellHWDetection", L"msiserver", L"WinHttpAutoProxySvc", L"Wcmsvc", L"WlanSvc",
    L"Tcpip",        L"Afd",          L"KeyIso",       L"VaultSvc",      L"BrokerInfrastructure",
    L"SystemEventsBroker", L"StateRepository", L"sppsvc", L"DPS",        L"WerSvc",       L"FontCache",
    L"Wecsvc",       L"CoreMessagingRegistrar", L"mpssvc", L"WinRM",     L"Browser",      L"lmhosts",
};

// Registry keys that Windows and other programs share, below HKEY_CURRENT_USER
// and HKEY_LOCAL_MACHINE alike (folded, "Wow6432Node" and "ControlSet001" read
// as their plain forms). A target's own key lies below one of them; the key
// itself must never go.
constexpr std::wstring_view kSharedKeys[] = {
    L"SOFTWARE\\MICROSOFT",
    L"SOFTWARE\\CLASSES",
    L"SOFTWARE\\POLICIES",
    L"SOFTWARE\\CLIENTS",
    L"SOFTWARE\\REGISTEREDAPPLICATIONS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUNONCE",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUNSERVICES",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP PATHS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP MANAGEMENT",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP MANAGEMENT\\ARPCACHE",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\BROWSER HELPER OBJECTS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\SHELLEXECUTEHOOKS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXT",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXT\\SETTINGS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXT\\STATS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\POLICIES",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\SHELL EXTENSIONS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\SHELL EXTENSIONS\\APPROVED",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\INTERNET SETTINGS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\WINLOGON",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\WINDOWS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\IMAGE FILE EXECUTION OPTIONS",
    L"SOFTWARE\\MICROSOFT\\INTERNET EXPLORER",
    L"SOFTWARE\\MICROSOFT\\INTERNET EXPLORER\\MAIN",
    L"SOFTWARE\\MICROSOFT\\INTERNET EXPLORER\\TOOLBAR",
    L"SOFTWARE\\MICROSOFT\\INTERNET EXPLORER\\SEARCHSCOPES",
    L"SOFTWARE\\MICROSOFT\\INTERNET EXPLORER\\EXTENSIONS",
    L"SOFTWARE\\MICROSOFT\\ACTIVE SETUP",
    L"SOFTWARE\\MICROSOFT\\ACTIVE SETUP\\INSTALLED COMPONENTS",
    L"SOFTWARE\\CLASSES\\CLSID",
    L"SOFTWARE\\CLASSES\\INTERFACE",
    L"SOFTWARE\\CLASSES\\TYPELIB",
    L"SOFTWARE\\CLASSES\\APPID",
    L"SOFTWARE\\CLASSES\\*",
    L"SOFTWARE\\CLASSES\\DIRECTORY",
    L"SOFTWARE\\CLASSES\\FOLDER",
    L"SOFTWARE\\CLASSES\\DRIVE",
    L"SOFTWARE\\CLASSES\\PROTOCOLS",
    L"SOFTWARE\\CLASSES\\.EXE",
    L"SOFTWARE\\CLASSES\\.DLL",
    L"SOFTWARE\\CLASSES\\.LNK",
    L"SOFTWARE\\CLASSES\\.BAT",
    L"SOFTWARE\\CLASSES\\.CMD",
    L"SOFTWARE\\CLASSES\\.COM",
    L"SOFTWARE\\CLASSES\\.HTM",
    L"SOFTWARE\\CLASSES\\.HTML",
    L"SOFTWARE\\CLASSES\\.TXT",
    L"SOFTWARE\\CLASSES\\.URL",
    L"SOFTWARE\\CLASSES\\EXEFILE",
    L"SOFTWARE\\CLASSES\\LNKFILE",
    L"SOFTWARE\\CLASSES\\HTMLFILE",
    L"SOFTWARE\\CLASSES\\HTTP",
    L"SOFTWARE\\CLASSES\\HTTPS",
    L"SOFTWARE\\CLASSES\\FTP",
    L"SYSTEM\\CURRENTCONTROLSET",
    L"SYSTEM\\CURRENTCONTROLSET\\SERVICES",
    L"SYSTEM\\CURRENTCONTROLSET\\CONTROL",
    L"SYSTEM\\CURRENTCONTROLSET\\CONTROL\\SESSION MANAGER",
    L"SYSTEM\\CURRENTCONTROLSET\\ENUM",
    L"SYSTEM\\SETUP",
    L"SYSTEM\\MOUNTEDDEVICES",
};

// Keys below HKEY_LOCAL_MACHINE\Software that 64-bit Windows shares between the
// two views rather than redirecting them (folded prefixes).
constexpr std::wstring_view kKeysSharedByBothViews[] = {
    L"SOFTWARE\\POLICIES",
    L"SOFTWARE\\REGISTEREDAPPLICATIONS",
    L"SOFTWARE\\MICROSOFT\\COM3",
    L"SOFTWARE\\MICROSOFT\\EVENTSYSTEM",
    L"SOFTWARE\\MICROSOFT\\OLE",
    L"SOFTWARE\\MICROSOFT\\RPC",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\GROUP POLICY",
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\TELEPHONY",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\CONSOLE",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTLINK",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTSUBSTITUTES",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\NETWORKCARDS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PERFLIB",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PORTS",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PRINT",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PROFILELIST",
    L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\TIME ZONES",
};

// The class keys that stay redirected below the Classes keys.
constexpr std::wstring_view kRedirectedClassKeys[] = {L"CLSID", L"INTERFACE", L"TYPELIB", L"APPID"};

// Folders that Windows, its programs or the user keep, below a placeholder or a
// drive root (folded; "*" stands for any one part). The folders of the
// placeholders themselves are shared by their nature.
struct TSharedFolder {
    std::wstring_view Base;  // a placeholder, or "" for a root
    std::wstring_view Below;
};

constexpr TSharedFolder kSharedFolders[] = {
    {L"%WINDOWS%", L"SYSTEM32"}, {L"%WINDOWS%", L"SYSWOW64"}, {L"%WINDOWS%", L"TEMP"}, {L"%WINDOWS%", L"FONTS"},
    {L"%WINDOWS%", L"INF"}, {L"%WINDOWS%", L"INSTALLER"}, {L"%WINDOWS%", L"TASKS"}, {L"%WINDOWS%", L"WINSXS"},
    {L"%WINDOWS%", L"SYSTEM32\\DRIVERS"}, {L"%WINDOWS%", L"SYSTEM32\\CONFIG"}, {L"%WINDOWS%", L"SYSTEM32\\TASKS"},
    {L"%WINDOWS%", L"DOWNLOADED PROGRAM FILES"},
    {L"%SYSTEM%", L"DRIVERS"}, {L"%SYSTEM%", L"DRIVERS\\ETC"}, {L"%SYSTEM%", L"CONFIG"}, {L"%SYSTEM%", L"TASKS"},
    {L"%SYSTEM%", L"WBEM"}, {L"%SYSTEM%", L"SPOOL"},
    {L"%SYSTEMX86%", L"DRIVERS"}, {L"%SYSTEMX86%", L"CONFIG"}, {L"%SYSTEMX86%", L"TASKS"}, {L"%SYSTEMX86%", L"WBEM"},
    {L"%PROGRAM_FILES%", L"COMMON FILES"}, {L"%PROGRAM_FILES%", L"INTERNET EXPLORER"},
    {L"%PROGRAM_FILES%", L"WINDOWS DEFENDER"}, {L"%PROGRAM_FILES%", L"WINDOWSAPPS"},
    {L"%PROGRAM_FILES%", L"WINDOWS NT"}, {L"%PROGRAM_FILES%", L"WINDOWS MAIL"},
    {L"%PROGRAM_FILES%", L"WINDOWS MEDIA PLAYER"},
    {L"%PROGRAM_FILESX86%", L"COMMON FILES"}, {L"%PROGRAM_FILESX86%", L"INTERNET EXPLORER"},
    {L"%PROGRAM_FILESX86%", L"WINDOWS DEFENDER"}, {L"%PROGRAM_FILESX86%", L"WINDOWS NT"},
    {L"%PROGRAM_FILESX86%", L"WINDOWS MAIL"}, {L"%PROGRAM_FILESX86%", L"WINDOWS MEDIA PLAYER"},
    {L"%APPDATA%", L"MICROSOFT"}, {L"%APPDATA%", L"MICROSOFT\\WINDOWS"},
    {L"%APPDATA%", L"MICROSOFT\\WINDOWS\\START MENU"}, {L"%APPDATA%", L"MICROSOFT\\WINDOWS\\START MENU\\PROGRAMS"},
    {L"%APPDATA%", L"MICROSOFT\\WINDOWS\\START MENU\\PROGRAMS\\STARTUP"}, {L"%APPDATA%", L"MICROSOFT\\WINDOWS\\RECENT"},
    {L"%APPDATA%", L"MICROSOFT\\WINDOWS\\SENDTO"}, {L"%APPDATA%", L"MICROSOFT\\INTERNET EXPLORER"},
    {L"%APPDATA%", L"MICROSOFT\\INTERNET EXPLORER\\QUICK LAUNCH"},
    {L"%LOCAL_APPDATA%", L"TEMP"}, {L"%LOCAL_APPDATA%", L"MICROSOFT"}, {L"%LOCAL_APPDATA%", L"MICROSOFT\\WINDOWS"},
    {L"%LOCAL_APPDATA%", L"PROGRAMS"}, {L"%LOCAL_APPDATA%", L"PACKAGES"},
    {L"%COMMON_APPDATA%", L"MICROSOFT"}, {L"%COMMON_APPDATA%", L"MICROSOFT\\WINDOWS"},
    {L"%COMMON_APPDATA%", L"MICROSOFT\\WINDOWS\\START MENU"},
    {L"%COMMON_APPDATA%", L"MICROSOFT\\WINDOWS\\START MENU\\PROGRAMS"},
    {L"%COMMON_APPDATA%", L"MICROSOFT\\WINDOWS\\START MENU\\PROGRAMS\\STARTUP"},
    {L"%COMMON_APPDATA%", L"PACKAGE CACHE"},
    {L"%PROFILE%", L"DESKTOP"}, {L"%PROFILE%", L"DOCUMENTS"}, {L"%PROFILE%", L"MY DOCUMENTS"},
    {L"%PROFILE%", L"DOWNLOADS"}, {L"%PROFILE%", L"MUSIC"}, {L"%PROFILE%", L"PICTURES"}, {L"%PROFILE%", L"VIDEOS"},
    {L"%PROFILE%", L"FAVORITES"}, {L"%PROFILE%", L"CONTACTS"}, {L"%PROFILE%", L"LINKS"},
    {L"%PROFILE%", L"SAVED GAMES"}, {L"%PROFILE%", L"SEARCHES"}, {L"%PROFILE%", L"ONEDRIVE"},
    {L"%PROFILE%", L"APPDATA"}, {L"%PROFILE%", L"APPDATA\\ROAMING"}, {L"%PROFILE%", L"APPDATA\\LOCAL"},
    {L"%PROFILE%", L"APPDATA\\LOCALLOW"}, {L"%PROFILE%", L"APPDATA\\LOCAL\\TEMP"},
    {L"%PROFILE%", L"APPLICATION DATA"}, {L"%PROFILE%", L"LOCAL SETTINGS"}, {L"%PROFILE%", L"START MENU"},
    {L"%STARTMENU%", L"PROGRAMS"}, {L"%STARTMENU%", L"PROGRAMS\\STARTUP"},
    {L"%PROGRAMS%", L"STARTUP"}, {L"%PROGRAMS%", L"ACCESSORIES"}, {L"%PROGRAMS%", L"ADMINISTRATIVE TOOLS"},
    {L"", L"WINDOWS"}, {L"", L"WINDOWS\\SYSTEM32"}, {L"", L"WINDOWS\\SYSWOW64"}, {L"", L"WINDOWS\\TEMP"},
    {L"", L"WINDOWS\\FONTS"}, {L"", L"WINNT"}, {L"", L"WINNT\\SYSTEM32"},
    {L"", L"PROGRAM FILES"}, {L"", L"PROGRAM FILES (X86)"}, {L"", L"PROGRAM FILES\\COMMON FILES"},
    {L"", L"PROGRAM FILES (X86)\\COMMON FILES"}, {L"", L"PROGRAMDATA"},
    {L"", L"USERS"}, {L"", L"USERS\\*"}, {L"", L"USERS\\*\\DESKTOP"}, {L"", L"USERS\\*\\DOCUMENTS"},
    {L"", L"USERS\\*\\DOWNLOADS"}, {L"", L"USERS\\*\\APPDATA"}, {L"", L"USERS\\*\\APPDATA\\ROAMING"},
    {L"", L"USERS\\*\\APPDATA\\LOCAL"}, {L"", L"USERS\\*\\APPDATA\\LOCAL\\TEMP"},
    {L"", L"DOCUMENTS AND SETTINGS"}, {L"", L"DOCUMENTS AND SETTINGS\\*"},
    {L"", L"DOCUMENTS AND SETTINGS\\*\\DESKTOP"}, {L"", L"DOCUMENTS AND SETTINGS\\*\\APPLICATION DATA"},
    {L"", L"DOCUMENTS AND SETTINGS\\*\\LOCAL SETTINGS"}, {L"", L"DOCUMENTS AND SETTINGS\\*\\LOCAL SETTINGS\\TEMP"},
    {L"", L"$RECYCLE.BIN"}, {L"", L"RECYCLER"}, {L"", L"SYSTEM VOLUME INFORMATION"}, {L"", L"BOOT"},
    {L"", L"RECOVERY"},
};

// What each placeholder's folder is, for the messages.
std::wstring_view PlaceholderKind(std::wstring_view placeholder) {
    if (placeholder == L"%WINDOWS%" || placeholder == L"%SYSTEM%" || placeholder == L"%SYSTEMX86%")
        return L"a system folder";
    if (placeholder == L"%PROGRAM_FILES%" || placeholder == L"%PROGRAM_FILESX86%" ||
        placeholder == L"%COMMON_APPDATA%" || placeholder == L"%TEMP%")
        return L"a shared folder";
    return L"a user folder";
}

// ---------------------------------------------------------------------------
// The sections the program reads.

enum class TSectionKind {
    AppType,
    Process,
    Service,
    Bho,
    StartRun,
    Uninstall,
    CurrentUserKeys,
    LocalMachineKeys,
    File,
    Path,
    Recovery,
    RegistryName,  // stands in the built-in recipe; nothing reads it
};

struct TKnownSection {
    std::wstring_view Name;
    TSectionKind Kind;
};

constexpr TKnownSection kKnownSections[] = {
    {L"APPTYPE", TSectionKind::AppType},
    {L"PROCESS", TSectionKind::Process},
    {L"SERVICE", TSectionKind::Service},
    {L"BHO", TSectionKind::Bho},
    {L"STARTRUN", TSectionKind::StartRun},
    {L"UNINSTALL", TSectionKind::Uninstall},
    {L"HKEY_CURRENT_USER", TSectionKind::CurrentUserKeys},
    {L"HKEY_LOCAL_MACHINE", TSectionKind::LocalMachineKeys},
    {L"FILE", TSectionKind::File},
    {L"PATH", TSectionKind::Path},
    {L"REGISTRY_RECOVERY", TSectionKind::Recovery},
    {L"REGISTRY_NAME", TSectionKind::RegistryName},
};

std::optional<TSectionKind> KnownSection(std::wstring_view name) {
    for (const TKnownSection& known : kKnownSections)
        if (EqualsAsciiNoCase(known.Name, name)) return known.Kind;
    return std::nullopt;
}

bool IsWalked(TSectionKind kind) { return kind != TSectionKind::AppType && kind != TSectionKind::RegistryName; }

// The sections whose values go through ExpandFolderPlaceholders.
bool Expands(TSectionKind kind) {
    return kind == TSectionKind::Service || kind == TSectionKind::Bho || kind == TSectionKind::File ||
           kind == TSectionKind::Path;
}

// ---------------------------------------------------------------------------
// Text helpers.

std::wstring Decimal(size_t number) {
    std::wstring text = std::to_wstring(number);
    for (size_t at = text.size(); at > 3; at -= 3) text.insert(at - 3, L",");
    return text;
}

std::wstring Counted(size_t number, std::wstring_view one, std::wstring_view many) {
    return Decimal(number) + L" " + std::wstring(PluralWord(number, one, many));
}

std::wstring Entries(size_t number) { return Counted(number, L"entry", L"entries"); }

// A recipe text as a message shows it: quoted, and cut when long.
std::wstring Shown(std::wstring_view text) {
    constexpr size_t kShownChars = 80;
    if (text.size() <= kShownChars) return L"\"" + std::wstring(text) + L"\"";
    return L"\"" + std::wstring(text.substr(0, kShownChars)) + L"...\"";
}

std::wstring FillTemplate(std::wstring_view message, std::initializer_list<std::wstring_view> details) {
    std::wstring text;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == L'{' && i + 2 < message.size() && message[i + 2] == L'}' && message[i + 1] >= L'1' &&
            message[i + 1] <= L'9') {
            const size_t index = static_cast<size_t>(message[i + 1] - L'1');
            if (index < details.size()) text += details.begin()[index];
            i += 2;
            continue;
        }
        text += message[i];
    }
    return text;
}

bool IsWhiteSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f' || c == L'\r' || c == L'\n' || c == 0x00A0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// A name that is nothing once blanks of any kind and backslashes are trimmed.
bool IsEmptyName(std::wstring_view name) {
    return std::all_of(name.begin(), name.end(), [](wchar_t c) { return IsWhiteSpace(c) || c == L'\\'; });
}

std::wstring Join(const std::vector<std::wstring>& parts, size_t from = 0) {
    std::wstring joined;
    for (size_t i = from; i < parts.size(); ++i) {
        if (i > from) joined += L'\\';
        joined += parts[i];
    }
    return joined;
}

std::vector<std::wstring> SplitParts(std::wstring_view path, std::wstring_view separators) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(separators, start);
        if (end == std::wstring_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ---------------------------------------------------------------------------
// Placeholders.

const TFolderPlaceholder* PlaceholderAt(std::wstring_view text, size_t at) {
    for (const TFolderPlaceholder& placeholder : kFolderPlaceholders)
        if (text.substr(at).starts_with(placeholder.Text)) return &placeholder;
    return nullptr;
}

bool IsNameChar(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
}

struct TPlaceholderFault {
    std::wstring Text;
    std::wstring Why;
};

// Texts between percent signs that look like placeholders but are none of the
// thirteen as written.
std::vector<TPlaceholderFault> FindPlaceholderFaults(std::wstring_view text) {
    std::vector<TPlaceholderFault> faults;
    for (size_t at = text.find(L'%'); at != std::wstring_view::npos; at = text.find(L'%', at)) {
        if (const TFolderPlaceholder* placeholder = PlaceholderAt(text, at)) {
            at += placeholder->Text.size();
            continue;
        }
        size_t end = at + 1;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        if (end == at + 1) {
            ++at;
            continue;
        }
        const std::wstring_view name = text.substr(at + 1, end - at - 1);
        const TFolderPlaceholder* sameName = nullptr;
        for (const TFolderPlaceholder& placeholder : kFolderPlaceholders)
            if (EqualsAsciiNoCase(placeholder.Text.substr(1, placeholder.Text.size() - 2), name)) sameName = &placeholder;
        if (end < text.size() && text[end] == L'%') {
            std::wstring written(text.substr(at, end - at + 1));
            if (sameName)
                faults.push_back({written, L"is written in other letter case than " + std::wstring(sameName->Text)});
            else
                faults.push_back({written, L"is not one of the thirteen folder placeholders"});
            at = end + 1;
        } else {
            if (sameName)
                faults.push_back({std::wstring(text.substr(at, end - at)), L"lacks its closing \"%\""});
            at = end;
        }
    }
    return faults;
}

// The first text of the form %NAME% or one of the thirteen.
std::optional<std::wstring> FindPlaceholderLike(std::wstring_view text) {
    for (size_t at = text.find(L'%'); at != std::wstring_view::npos; at = text.find(L'%', at + 1)) {
        size_t end = at + 1;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        if (end > at + 1 && end < text.size() && text[end] == L'%') return std::wstring(text.substr(at, end - at + 1));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Folders, as written.

enum class TFolderKind {
    Other,     // a folder of its own below a named place
    Relative,  // below whatever the current folder is
    Root,      // a drive's, a share's or the current drive's root
    Shared,    // a placeholder's folder itself, a folder above one, or a shared folder below one
};

struct TFolderClass {
    TFolderKind Kind = TFolderKind::Other;
    std::wstring What;  // for the messages
};

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Windows drops trailing dots and blanks from each part of a path.
std::wstring WithoutTrailingDots(std::wstring part) {
    while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
    return part;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

TFolderClass ClassifyFolder(std::wstring_view folder) {
    // "\\?\C:\x" and "\\?\UNC\server\share\x" name what "C:\x" and "\\server\share\x" name.
    std::wstring text(folder);
    if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) {
        text.erase(0, 4);
        if (text.size() >= 4 && EqualsAsciiNoCase(std::wstring_view(text).substr(0, 4), L"UNC\\"))
            text.replace(0, 3, L"\\");
    }
    std::wstring_view rest = text;
    std::wstring base;      // the placeholder the folder starts with
    std::wstring rootWhat;  // or the root it starts with
    if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
        // Past the server's and the share's names.
        size_t at = 2;
        for (int name = 0; name < 2; ++name) {
            while (at < rest.size() && IsSeparator(rest[at])) ++at;
            while (at < rest.size() && !IsSeparator(rest[at])) ++at;
        }
        rootWhat = L"the root folder of a share";
        rest.remove_prefix(at);
    } else if (const TFolderPlaceholder* placeholder = PlaceholderAt(rest, 0);
               placeholder && (rest.size() == placeholder->Text.size() || IsSeparator(rest[placeholder->Text.size()]))) {
        base = placeholder->Text;
        rest.remove_prefix(placeholder->Text.size());
    } else if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == L':') {
        if (rest.size() > 2 && !IsSeparator(rest[2]))
            return {TFolderKind::Relative, L""};  // "C:dir" lies below drive C's current folder
        rootWhat = L"the root folder of drive " + std::wstring(rest.substr(0, 2));
        rest.remove_prefix(2);
    } else if (!rest.empty() && IsSeparator(rest[0])) {
        rootWhat = L"the root folder of the current drive";
    } else {
        return {TFolderKind::Relative, L""};
    }

    std::vector<std::wstring> parts;
    bool above = false;
    for (const std::wstring& written : SplitParts(rest, L"\\/")) {
        if (written == L"..") {
            if (parts.empty())
                above = true;
            else
                parts.pop_back();
            continue;
        }
        std::wstring part = WithoutTrailingDots(written);
        if (!part.empty()) parts.push_back(AsciiUpper(part));
    }
    if (!base.empty()) {
        if (above && parts.empty()) return {TFolderKind::Shared, L"a folder above " + base};
        if (parts.empty() && !above) return {TFolderKind::Shared, base + L" itself, " + std::wstring(PlaceholderKind(base))};
        if (above) return {TFolderKind::Shared, L"a folder beside " + base};
    } else if (parts.empty()) {
        return {TFolderKind::Root, rootWhat};
    }
    // A shared folder below a placeholder or a root.
    for (const TSharedFolder& shared : kSharedFolders) {
        if (shared.Base != base) continue;
        std::vector<std::wstring> below = SplitParts(shared.Below, L"\\");
        if (below.size() != parts.size()) continue;
        bool same = true;
        for (size_t i = 0; i < parts.size() && same; ++i) same = below[i] == L"*" || below[i] == parts[i];
        if (same)
            return {TFolderKind::Shared,
                    std::wstring(folder) + L", a folder that Windows, its programs or its user keep"};
    }
    return {TFolderKind::Other, L""};
}

// The file and folder steps take only absolute paths: "X:\\..." and "\\\\?\\...", or
// what a placeholder at the start expands to.
bool IsAbsoluteOnceExpanded(std::wstring_view path) { return PlaceholderAt(path, 0) || IsAbsolutePath(path); }

constexpr wchar_t kNotAbsolute[] = L"Purgex refuses it and deletes nothing by it";

// The wildcards of a mask: "*" and "?", and the three that the system's file
// listing takes as wildcards too when a mask holds them ("<" for "*", ">" for
// "?", "\"" for "."), though a file name can hold none of them.
constexpr std::wstring_view kWildcards = L"*?<>\"";

bool IsWildcard(wchar_t c) { return kWildcards.find(c) != std::wstring_view::npos; }

// A mask that leaves hardly any file of a folder out: wildcards with fewer than
// three other characters, a short extension not counted ("*", "*.*", "*.dll",
// "a?.exe", "<.<").
bool IsBroadMask(std::wstring_view mask) {
    if (mask.find_first_of(kWildcards) == std::wstring_view::npos) return false;
    std::wstring_view name = mask;
    if (size_t dot = name.find_last_of(L".\""); dot != std::wstring_view::npos && name.size() - dot - 1 <= 4)
        name = name.substr(0, dot);
    const size_t literal = static_cast<size_t>(std::count_if(name.begin(), name.end(), [](wchar_t c) {
        return !IsWildcard(c) && c != L'.' && !IsWhiteSpace(c);
    }));
    return literal < 3;
}

// The first part of a path written as an 8.3 short name ("PROGRA~1"): a "~"
// followed by a digit. The checks cannot know which long name it stands for.
std::optional<std::wstring> ShortNamePart(std::wstring_view path) {
    for (const std::wstring& part : SplitParts(path, L"\\/")) {
        for (size_t at = part.find(L'~'); at != std::wstring::npos; at = part.find(L'~', at + 1))
            if (at + 1 < part.size() && part[at + 1] >= L'0' && part[at + 1] <= L'9') return part;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Registry keys.

struct TKeyName {
    std::vector<std::wstring> Parts;   // as written
    std::vector<std::wstring> Folded;  // a to z folded
};

TKeyName KeyName(std::vector<std::wstring> parts) {
    TKeyName key;
    key.Parts = std::move(parts);
    for (const std::wstring& part : key.Parts) key.Folded.push_back(AsciiUpper(part));
    return key;
}

std::wstring ShownKey(TRootKey root, const TKeyName& key) {
    std::wstring text(RootKeyName(root));
    if (!key.Parts.empty()) text += L"\\" + Join(key.Parts);
    return text;
}

// The key that a registry-key entry deletes: its key path trimmed where it spells
// out the subkey, then the subkey below it, or below the root key when the
// subkey begins with a backslash. Empty parts name no key of their own.
TKeyName DeletedKey(std::wstring_view keyPath, std::wstring_view subkey) {
    std::vector<std::wstring> parts;
    if (!subkey.starts_with(L'\\')) parts = SplitParts(TrimKeyPath(keyPath, subkey), L"\\");
    for (std::wstring& part : SplitParts(subkey, L"\\")) parts.push_back(std::move(part));
    return KeyName(std::move(parts));
}

bool IsControlSet(std::wstring_view part) {
    return part.size() == 13 && part.starts_with(L"CONTROLSET") &&
           std::all_of(part.begin() + 10, part.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Why deleting the key would take what is not the target's; nothing when the
// key may go.
std::optional<std::wstring> WhyKeyTooBroad(const TKeyName& key) {
    std::vector<std::wstring> parts = key.Folded;
    if (parts.size() >= 2 && parts[0] == L"SOFTWARE" && parts[1] == L"WOW6432NODE") parts.erase(parts.begin() + 1);
    if (parts.size() >= 3 && parts[0] == L"SOFTWARE" && parts[1] == L"CLASSES" && parts[2] == L"WOW6432NODE")
        parts.erase(parts.begin() + 2);
    if (parts.size() >= 2 && parts[0] == L"SYSTEM" && IsControlSet(parts[1])) parts[1] = L"CURRENTCONTROLSET";
    if (parts.empty()) return L"the whole root key";
    if (parts.size() == 1) return L"a key directly below the root key";
    const std::wstring joined = Join(parts);
    for (std::wstring_view shared : kSharedKeys)
        if (joined == shared) return L"a key that Windows and other programs share";
    if (parts.size() == 4 && joined.starts_with(L"SYSTEM\\CURRENTCONTROLSET\\SERVICES\\"))
        for (std::wstring_view service : kSystemServices)
            if (EqualsAsciiNoCase(parts[3], service)) return L"the key of a service of Windows itself";
    return std::nullopt;
}

bool IsRedirectedClassKey(std::wstring_view folded) {
    return std::find(std::begin(kRedirectedClassKeys), std::end(kRedirectedClassKeys), folded) !=
           std::end(kRedirectedClassKeys);
}

// Whether 64-bit Windows shows a 32-bit program another key than a 64-bit one
// under this name.
bool IsRedirected(TRootKey root, const TKeyName& key) {
    const std::vector<std::wstring>& parts = key.Folded;
    switch (root) {
    case TRootKey::ClassesRoot:
        return !parts.empty() && IsRedirectedClassKey(parts[0]);
    case TRootKey::CurrentUser:
        return parts.size() >= 3 && parts[0] == L"SOFTWARE" && parts[1] == L"CLASSES" && IsRedirectedClassKey(parts[2]);
    case TRootKey::LocalMachine:
        break;
    }
    if (parts.size() < 2 || parts[0] != L"SOFTWARE" || parts[1] == L"WOW6432NODE") return false;
    if (parts[1] == L"CLASSES") return parts.size() >= 3 && IsRedirectedClassKey(parts[2]);
    const std::wstring joined = Join(parts);
    for (std::wstring_view shared : kKeysSharedByBothViews)
        if (joined == shared || joined.starts_with(std::wstring(shared) + L"\\")) return false;
    return true;
}

// ---------------------------------------------------------------------------
// The checks.

struct TLineEntry {
    size_t Line;
    std::string_view NameBytes;
    std::string_view ValueBytes;
};

struct TSectionPlace {
    std::wstring Name;
    size_t Line;
    std::vector<TLineEntry> Entries;
    std::optional<size_t> EarlierLine;  // the header of the first section of this name
};

class TRecipeLinter {
public:
    TRecipeLinter(std::string_view bytes, const TDecoder& decode) : Bytes(bytes), Decode(decode) {}

    std::vector<TLintFinding> Run() {
        ReadLines();
        for (const TSectionPlace& place : Places) CheckSection(place);
        std::stable_sort(Findings.begin(), Findings.end(),
                         [](const TLintFinding& a, const TLintFinding& b) { return a.Line < b.Line; });
        return std::move(Findings);
    }

private:
    void Report(std::string_view id, size_t line, std::wstring_view section, std::wstring_view entry,
                std::initializer_list<std::wstring_view> details) {
        const TLintRule* rule = FindLintRule(id);
        if (!rule) return;
        std::wstring message;
        if (!section.empty()) {
            message = L"[" + std::wstring(section) + L"]";
            if (!entry.empty())
                message += L" " + (entry.find_first_of(L" \t:\"") == std::wstring_view::npos ? std::wstring(entry)
                                                                                               : Shown(entry));
            message += L": ";
        }
        message += FillTemplate(rule->Message, details);
        Findings.push_back({rule->Id, rule->Severity, line, std::wstring(section), std::wstring(entry),
                            std::move(message), false});
    }

    void ReadLines() {
        std::string_view text = Bytes;
        if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
            text = text.substr(0, nul);
            // The NUL stands on the line after the last whole line before it.
            size_t line = SplitRecipeLines(text).size();
            if (text.empty() || text.back() == '\r' || text.back() == '\n') ++line;
            Report("nul-byte", line, L"", L"", {});
        }
        Text = text;
        size_t number = 0;
        ForEachRecipeLine(text, [&](std::string_view bytes) {
            ++number;
            ReadLine(number, bytes);
            return true;
        });
    }

    void ReadLine(size_t number, std::string_view bytes) {
        const std::wstring_view section = Places.empty() ? std::wstring_view() : Places.back().Name;
        if (!Decode(bytes)) {
            const bool byteOrderMark = number == 1 && bytes.starts_with("\xEF\xBB\xBF");
            Report("not-cp949", number, section, L"",
                   {byteOrderMark ? L": it starts with a UTF-8 byte-order mark, which a recipe must not have" : L""});
        }
        const TRecipeLine line = ReadRecipeLine(bytes);
        switch (line.Kind) {
        case TRecipeLineKind::Blank:
        case TRecipeLineKind::Comment:
            return;
        case TRecipeLineKind::SectionHeader: {
            TSectionPlace place{DecodeRecipeText(Decode, line.Section), number, {}, std::nullopt};
            auto [first, added] = FirstSectionLine.try_emplace(AsciiUpper(place.Name), number);
            if (!added) place.EarlierLine = first->second;
            Places.push_back(std::move(place));
            return;
        }
        case TRecipeLineKind::Entry:
            if (Places.empty()) {
                Report("not-an-entry", number, L"", L"", {L"stands before the first section header"});
                return;
            }
            Places.back().Entries.push_back({number, line.Name, line.Value});
            return;
        case TRecipeLineKind::Other:
            Report("not-an-entry", number, section, L"",
                   {bytes.find('=') == std::string_view::npos ? L"holds no \"=\"" : L"has no name before its \"=\""});
            return;
        }
    }

    void CheckSection(const TSectionPlace& place) {
        const std::optional<TSectionKind> kind = KnownSection(place.Name);
        if (!kind) {
            Report("section-unknown", place.Line, place.Name, L"", {});
            return;
        }
        if (place.EarlierLine) {
            Report("section-twice", place.Line, place.Name, L"",
                   {Decimal(*place.EarlierLine), Entries(place.Entries.size())});
            return;
        }
        if (*kind == TSectionKind::RegistryName) return;

        // The section as the reader hands it over; its entries are those of this
        // place, in order, the last one possibly cut short.
        TEntryList list;
        ReadSectionValues(Text, place.Name, Decode, list);
        const size_t count = std::min(list.Count(), place.Entries.size());
        auto lineOf = [&](size_t i) { return i < place.Entries.size() ? place.Entries[i].Line : place.Line; };

        CheckNamesLimit(place, list, count);
        std::unordered_map<std::wstring, size_t> firstByName;
        std::vector<bool> repeated(count, false);
        for (size_t i = 0; i < count; ++i) {
            const std::wstring& name = list.Names(i);
            if (place.Entries[i].ValueBytes.size() > kValueBufferBytes - 1)
                Report("value-cut", lineOf(i), place.Name, name,
                       {Decimal(place.Entries[i].ValueBytes.size()), Decimal(kValueBufferBytes - 1)});
            auto [first, added] = firstByName.try_emplace(AsciiUpper(name), i);
            if (!added) {
                repeated[i] = true;
                Report("name-twice", lineOf(i), place.Name, name,
                       {Decimal(lineOf(first->second)),
                        Shown(DecodeRecipeText(Decode, place.Entries[i].ValueBytes))});
            }
        }
        if (!IsWalked(*kind)) return;

        // The walk ends at the first empty value.
        size_t walked = 0;
        while (walked < count && !list.Values(list.Names(walked)).empty()) ++walked;
        if (walked + 1 < count)
            Report("unreached", lineOf(walked + 1), place.Name, list.Names(walked + 1),
                   {Shown(list.Names(walked)), Decimal(lineOf(walked)), Entries(count - walked - 1)});
        if (*kind == TSectionKind::Service && walked > 0)
            Report("service-step-off", place.Line, place.Name, L"", {Counted(walked, L"service", L"services")});
        for (size_t i = 0; i < walked; ++i)
            if (!repeated[i]) CheckEntry(*kind, place.Name, lineOf(i), list.Names(i), list.Values(list.Names(i)));
    }

    void CheckNamesLimit(const TSectionPlace& place, const TEntryList& list, size_t count) {
        size_t listBytes = 1;
        for (const TLineEntry& entry : place.Entries) listBytes += entry.NameBytes.size() + 1;
        if (listBytes <= kSectionNamesBufferBytes) return;
        // The first name not handed over whole: the one cut short, or the one
        // after the last handed over.
        size_t whole = 0;
        while (whole < count && list.Names(whole) == DecodeRecipeText(Decode, place.Entries[whole].NameBytes)) ++whole;
        if (whole >= place.Entries.size()) return;
        const std::wstring cut = whole < count ? L"; this entry's name is read cut short as " + Shown(list.Names(whole)) : L"";
        Report("names-overflow", place.Entries[whole].Line, place.Name,
               DecodeRecipeText(Decode, place.Entries[whole].NameBytes),
               {Decimal(listBytes), Decimal(kSectionNamesBufferBytes), Entries(place.Entries.size() - whole), cut});
    }

    void CheckEntry(TSectionKind kind, std::wstring_view section, size_t line, const std::wstring& name,
                    const std::wstring& value) {
        if (Expands(kind)) {
            for (const TPlaceholderFault& fault : FindPlaceholderFaults(value))
                Report("placeholder-unknown", line, section, name, {Shown(fault.Text), fault.Why});
        } else if (kind != TSectionKind::StartRun) {
            std::optional<std::wstring> literal = FindPlaceholderLike(value);
            if (!literal && (kind == TSectionKind::CurrentUserKeys || kind == TSectionKind::LocalMachineKeys))
                literal = FindPlaceholderLike(name);
            if (literal) Report("placeholder-literal", line, section, name, {Shown(*literal)});
        }
        switch (kind) {
        case TSectionKind::Process: return CheckProcess(section, line, name, value);
        case TSectionKind::Service: return CheckService(section, line, name, value);
        case TSectionKind::Bho: return CheckComponent(section, line, name, value);
        case TSectionKind::StartRun:
            if (IsEmptyName(name)) Report("name-empty", line, section, name, {L"the Run value name", Shown(name)});
            return;
        case TSectionKind::Uninstall: return CheckUninstall(section, line, name, value);
        case TSectionKind::CurrentUserKeys: return CheckKey(TRootKey::CurrentUser, section, line, name, value);
        case TSectionKind::LocalMachineKeys: return CheckKey(TRootKey::LocalMachine, section, line, name, value);
        case TSectionKind::File: return CheckFile(section, line, name, value);
        case TSectionKind::Path: return CheckFolder(section, line, name, value);
        case TSectionKind::Recovery: return CheckRecovery(section, line, name, value);
        case TSectionKind::AppType:
        case TSectionKind::RegistryName: return;
        }
    }

    void CheckProcess(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        if (value.find_first_of(L"\\/") != std::wstring::npos)
            Report("process-path", line, section, name, {Shown(value)});
        std::wstring_view core = value;
        if (core.size() >= 4 && EqualsAsciiNoCase(core.substr(core.size() - 4), L".exe")) core.remove_suffix(4);
        if (core.size() < 5) Report("process-short", line, section, name, {Shown(value)});
        for (std::wstring_view process : kSystemProcesses)
            if (ContainsAsciiNoCase(process, value)) {
                Report("process-system", line, section, name, {Shown(value), std::wstring(process)});
                break;
            }
    }

    void CheckService(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        std::wstring_view service = value;
        while (!service.empty() && (service.front() == L'"' || IsWhiteSpace(service.front()))) service.remove_prefix(1);
        while (!service.empty() && (service.back() == L'"' || IsWhiteSpace(service.back()))) service.remove_suffix(1);
        for (std::wstring_view system : kSystemServices)
            if (EqualsAsciiNoCase(service, system)) {
                Report("service-system", line, section, name, {Shown(value)});
                return;
            }
    }

    void CheckComponent(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        const TFolderAndMask split = SplitFolderAndMask(value);
        const TFolderClass folder = ClassifyFolder(split.Folder);
        CheckShortName(section, line, name, value, split.Folder);
        if (split.Folder.empty() || folder.Kind == TFolderKind::Relative) {
            Report("relative-path", line, section, name,
                   {Shown(value), L"Purgex refuses it: the system would look for a library of that name in "
                                  L"folders of its own choice and take away the registration of what it finds"});
        } else if (folder.Kind == TFolderKind::Shared || folder.Kind == TFolderKind::Root) {
            Report("component-in-system-folder", line, section, name, {Shown(value), folder.What});
        }
    }

    void CheckUninstall(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        if (IsEmptyName(value)) {
            Report("name-empty", line, section, name, {L"the Uninstall entry", Shown(value)});
            return;
        }
        if (!value.starts_with(L'\\')) return;
        const TKeyName key = KeyName(SplitParts(value, L"\\"));
        Report("uninstall-rooted", line, section, name, {Shown(value), Shown(Join(key.Parts))});
        if (std::optional<std::wstring> why = WhyKeyTooBroad(key))
            Report("key-too-broad", line, section, name,
                   {L"HKEY_CURRENT_USER\\" + Join(key.Parts) + L" and HKEY_LOCAL_MACHINE\\" + Join(key.Parts), *why});
    }

    void CheckKey(TRootKey root, std::wstring_view section, size_t line, const std::wstring& name,
                  const std::wstring& value) {
        const TKeyName key = DeletedKey(name, value);
        if (std::optional<std::wstring> why = WhyKeyTooBroad(key)) {
            Report("key-too-broad", line, section, name, {ShownKey(root, key), *why});
            return;
        }
        // The machine's keys are deleted in both views; a user's class keys,
        // which 64-bit Windows redirects too, only in the run's own.
        if (root == TRootKey::CurrentUser && IsRedirected(root, key))
            Report("registry-view", line, section, name,
                   {L"the key " + ShownKey(root, key) + L" is deleted in the 32-bit registry view only: on 64-bit "
                    L"Windows that is " + std::wstring(RootKeyName(root)) + L"\\" + key.Parts[0] +
                    L"\\Classes\\Wow6432Node\\" + Join(key.Parts, 2) + L", and the 64-bit key of this name stays"});
    }

    void CheckFile(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        // The deletion cuts the expanded path at its last backslash; Windows
        // takes "/" for a separator too, but not in every kind of path.
        if (SplitFolderAndMask(value).Mask.find(L'/') != std::wstring::npos)
            Report("mask-holds-slash", line, section, name, {Shown(SplitFolderAndMask(value).Mask)});
        // The folder as meant, for the checks below.
        const size_t last = value.find_last_of(L"\\/:");
        const std::wstring folder = last == std::wstring::npos ? L"" : value.substr(0, last + 1);
        const std::wstring mask = last == std::wstring::npos ? value : value.substr(last + 1);
        if (!IsAbsoluteOnceExpanded(value)) {
            if (folder.empty())
                Report("file-no-folder", line, section, name,
                       {Shown(value), L"has no folder part, so it names a file in the root folder of the current "
                                      L"drive"});
            else if (folder.size() == 2 && folder[1] == L':')
                Report("file-no-folder", line, section, name,
                       {Shown(value), L"stands on the bare drive " + folder + L", which is taken for its root folder " +
                                          folder + L"\\ or for its current folder"});
            else if (folder == L"\\" || folder == L"/")
                Report("file-no-folder", line, section, name,
                       {Shown(value), L"names the root folder of the current drive, whichever drive that is"});
            else
                Report("relative-path", line, section, name, {Shown(value), kNotAbsolute});
            return;
        }
        if (mask.empty()) Report("file-no-mask", line, section, name, {Shown(value)});
        CheckShortName(section, line, name, value, folder);
        const TFolderClass where = ClassifyFolder(folder);
        if (where.Kind != TFolderKind::Shared && where.Kind != TFolderKind::Root) return;
        // Files of a shared folder are not the target's to pick by a pattern:
        // "*l32.dll" in %SYSTEM% takes kernel32.dll and shell32.dll.
        if (IsBroadMask(mask))
            Report("broad-mask", line, section, name, {Shown(mask), where.What});
        else if (const size_t wildcard = mask.find_first_of(kWildcards); wildcard != std::wstring::npos)
            Report("wildcard-in-shared-folder", line, section, name,
                   {Shown(mask), Shown(mask.substr(wildcard, 1)), where.What});
    }

    // Folders are judged by their long names; a short one could be any folder.
    void CheckShortName(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value,
                        std::wstring_view folder) {
        if (std::optional<std::wstring> part = ShortNamePart(folder))
            Report("short-name-folder", line, section, name, {Shown(value), Shown(*part)});
    }

    void CheckFolder(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        if (!IsAbsoluteOnceExpanded(value)) {
            Report("relative-path", line, section, name, {Shown(value), kNotAbsolute});
            return;
        }
        CheckShortName(section, line, name, value, value);
        const TFolderClass folder = ClassifyFolder(value);
        if (folder.Kind == TFolderKind::Shared || folder.Kind == TFolderKind::Root)
            Report("path-system-folder", line, section, name, {Shown(value), folder.What});
    }

    void CheckRecovery(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        std::vector<std::wstring> fields;
        SplitString(fields, value, kRecoveryDelimiter);
        if (fields.size() < 3)
            Report("recovery-fields", line, section, name,
                   {fields.size() == 1 ? L"one field" : L"two fields",
                    fields.size() == 1 ? L"it does nothing"
                                       : L"it only makes sure that the key exists, and writes no value"});
        if (fields.size() < 2) return;
        const TRootKey root = RecoveryRootKey(fields[0]);
        if (root == TRootKey::CurrentUser && fields[0] != RootKeyName(TRootKey::CurrentUser)) {
            std::wstring_view otherCase;
            for (TRootKey known : {TRootKey::ClassesRoot, TRootKey::LocalMachine, TRootKey::CurrentUser})
                if (EqualsAsciiNoCase(fields[0], RootKeyName(known))) otherCase = L" (it is written in other letter case)";
            Report("recovery-root", line, section, name, {Shown(fields[0]), otherCase});
        }
        const TKeyName key = KeyName(SplitParts(fields[1], L"\\"));
        if (IsRedirected(root, key))
            Report("registry-view", line, section, name,
                   {L"the key " + ShownKey(root, key) + L" is written in the 64-bit registry view only, while 32-bit "
                    L"programs see another key of this name on 64-bit Windows"});
    }

    std::string_view Bytes;
    std::string_view Text;  // up to a NUL byte, as the reader reads it
    const TDecoder& Decode;
    std::vector<TSectionPlace> Places;
    std::unordered_map<std::wstring, size_t> FirstSectionLine;  // by the name folded
    std::vector<TLintFinding> Findings;
};

}  // namespace

const TLintRule* FindLintRule(std::string_view id) {
    for (const TLintRule& rule : kLintRules)
        if (rule.Id == id) return &rule;
    return nullptr;
}

std::vector<TLintFinding> LintRecipe(std::string_view bytes, const TDecoder& decode) {
    return TRecipeLinter(bytes, decode).Run();
}

}  // namespace purgex
