// What the recipe checks know about Windows: its processes and services, the
// registry keys and folders that it, its programs and its users share, and the
// keys that 64-bit Windows keeps apart for 32-bit programs. Names are compared
// with a to z folded. Every name is ASCII, kept narrow and widened (FromAscii)
// where it is compared or shown.
#pragma once

#include <string_view>
#include <type_traits>

#include "core/TextRules.h"

namespace purgex::lint {

// Processes that the system cannot do without, or that the removal itself uses.
inline constexpr std::string_view kSystemProcesses[] = {
    "svchost.exe",  "explorer.exe", "winlogon.exe", "csrss.exe",    "lsass.exe",     "services.exe",
    "smss.exe",     "wininit.exe",  "dwm.exe",      "conhost.exe",  "rundll32.exe",  "regsvr32.exe",
    "sc.exe",       "spoolsv.exe",  "taskhost.exe", "taskhostw.exe", "sihost.exe",   "ctfmon.exe",
    "dllhost.exe",  "lsm.exe",      "wmiprvse.exe", "fontdrvhost.exe", "audiodg.exe", "msmpeng.exe",
    "searchindexer.exe", "taskmgr.exe", "cmd.exe",   "powershell.exe", "userinit.exe",
};

// Services of Windows itself, by the names `sc` takes.
inline constexpr std::string_view kSystemServices[] = {
    "wuauserv",     "WinDefend",    "EventLog",     "RpcSs",         "RpcEptMapper", "DcomLaunch",
    "LanmanServer", "LanmanWorkstation", "Dhcp",    "Dnscache",      "BFE",          "MpsSvc",
    "CryptSvc",     "BITS",         "Winmgmt",      "Schedule",      "SamSs",        "PlugPlay",
    "Power",        "ProfSvc",      "gpsvc",        "EventSystem",   "SENS",         "Themes",
    "AudioSrv",     "AudioEndpointBuilder", "Spooler", "TrustedInstaller", "W32Time", "wscsvc",
    "SecurityHealthService", "WdNisSvc", "Sense",   "LSM",           "TermService",  "UserManager",
    "nsi",          "NlaSvc",       "netprofm",     "Netlogon",      "iphlpsvc",     "Appinfo",
    "seclogon",     "ShellHWDetection", "msiserver", "WinHttpAutoProxySvc", "Wcmsvc", "WlanSvc",
    "Tcpip",        "Afd",          "KeyIso",       "VaultSvc",      "BrokerInfrastructure",
    "SystemEventsBroker", "StateRepository", "sppsvc", "DPS",        "WerSvc",       "FontCache",
    "Wecsvc",       "CoreMessagingRegistrar", "mpssvc", "WinRM",     "Browser",      "lmhosts",
};

// Registry keys that Windows and other programs share, below HKEY_CURRENT_USER
// and HKEY_LOCAL_MACHINE alike (folded, "Wow6432Node" and "ControlSet001" read
// as their plain forms). A target's own key lies below one of them; the key
// itself must never go.
inline constexpr std::string_view kSharedKeys[] = {
    "SOFTWARE\\MICROSOFT",
    "SOFTWARE\\CLASSES",
    "SOFTWARE\\POLICIES",
    "SOFTWARE\\CLIENTS",
    "SOFTWARE\\REGISTEREDAPPLICATIONS",
    "SOFTWARE\\MICROSOFT\\WINDOWS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUNONCE",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUNSERVICES",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP PATHS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP MANAGEMENT",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP MANAGEMENT\\ARPCACHE",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\BROWSER HELPER OBJECTS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\SHELLEXECUTEHOOKS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXT",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXT\\SETTINGS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXT\\STATS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\POLICIES",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\SHELL EXTENSIONS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\SHELL EXTENSIONS\\APPROVED",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\INTERNET SETTINGS",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\WINLOGON",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\WINDOWS",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\IMAGE FILE EXECUTION OPTIONS",
    "SOFTWARE\\MICROSOFT\\INTERNET EXPLORER",
    "SOFTWARE\\MICROSOFT\\INTERNET EXPLORER\\MAIN",
    "SOFTWARE\\MICROSOFT\\INTERNET EXPLORER\\TOOLBAR",
    "SOFTWARE\\MICROSOFT\\INTERNET EXPLORER\\SEARCHSCOPES",
    "SOFTWARE\\MICROSOFT\\INTERNET EXPLORER\\EXTENSIONS",
    "SOFTWARE\\MICROSOFT\\ACTIVE SETUP",
    "SOFTWARE\\MICROSOFT\\ACTIVE SETUP\\INSTALLED COMPONENTS",
    "SOFTWARE\\CLASSES\\CLSID",
    "SOFTWARE\\CLASSES\\INTERFACE",
    "SOFTWARE\\CLASSES\\TYPELIB",
    "SOFTWARE\\CLASSES\\APPID",
    "SOFTWARE\\CLASSES\\*",
    "SOFTWARE\\CLASSES\\DIRECTORY",
    "SOFTWARE\\CLASSES\\FOLDER",
    "SOFTWARE\\CLASSES\\DRIVE",
    "SOFTWARE\\CLASSES\\PROTOCOLS",
    "SOFTWARE\\CLASSES\\.EXE",
    "SOFTWARE\\CLASSES\\.DLL",
    "SOFTWARE\\CLASSES\\.LNK",
    "SOFTWARE\\CLASSES\\.BAT",
    "SOFTWARE\\CLASSES\\.CMD",
    "SOFTWARE\\CLASSES\\.COM",
    "SOFTWARE\\CLASSES\\.HTM",
    "SOFTWARE\\CLASSES\\.HTML",
    "SOFTWARE\\CLASSES\\.TXT",
    "SOFTWARE\\CLASSES\\.URL",
    "SOFTWARE\\CLASSES\\EXEFILE",
    "SOFTWARE\\CLASSES\\LNKFILE",
    "SOFTWARE\\CLASSES\\HTMLFILE",
    "SOFTWARE\\CLASSES\\HTTP",
    "SOFTWARE\\CLASSES\\HTTPS",
    "SOFTWARE\\CLASSES\\FTP",
    "SYSTEM\\CURRENTCONTROLSET",
    "SYSTEM\\CURRENTCONTROLSET\\SERVICES",
    "SYSTEM\\CURRENTCONTROLSET\\CONTROL",
    "SYSTEM\\CURRENTCONTROLSET\\CONTROL\\SESSION MANAGER",
    "SYSTEM\\CURRENTCONTROLSET\\ENUM",
    "SYSTEM\\SETUP",
    "SYSTEM\\MOUNTEDDEVICES",
};

// Keys below HKEY_LOCAL_MACHINE\Software that 64-bit Windows shares between the
// two views rather than redirecting them (folded prefixes).
inline constexpr std::string_view kKeysSharedByBothViews[] = {
    "SOFTWARE\\POLICIES",
    "SOFTWARE\\REGISTEREDAPPLICATIONS",
    "SOFTWARE\\MICROSOFT\\COM3",
    "SOFTWARE\\MICROSOFT\\EVENTSYSTEM",
    "SOFTWARE\\MICROSOFT\\OLE",
    "SOFTWARE\\MICROSOFT\\RPC",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\GROUP POLICY",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\TELEPHONY",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\CONSOLE",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTLINK",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTS",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTSUBSTITUTES",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\NETWORKCARDS",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PERFLIB",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PORTS",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PRINT",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PROFILELIST",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\TIME ZONES",
};

// The class keys that stay redirected below the Classes keys.
inline constexpr std::string_view kRedirectedClassKeys[] = {"CLSID", "INTERFACE", "TYPELIB", "APPID"};

// Folders that Windows, its programs or the user keep, below a placeholder or a
// drive root (folded; "*" stands for any one part). The folders of the
// placeholders themselves are shared by their nature.
struct TSharedFolder {
    std::string_view Base;  // a placeholder, or "" for a root
    std::string_view Below;
};

inline constexpr TSharedFolder kSharedFolders[] = {
    {"%WINDOWS%", "SYSTEM32"}, {"%WINDOWS%", "SYSWOW64"}, {"%WINDOWS%", "TEMP"}, {"%WINDOWS%", "FONTS"},
    {"%WINDOWS%", "INF"}, {"%WINDOWS%", "INSTALLER"}, {"%WINDOWS%", "TASKS"}, {"%WINDOWS%", "WINSXS"},
    {"%WINDOWS%", "SYSTEM32\\DRIVERS"}, {"%WINDOWS%", "SYSTEM32\\CONFIG"}, {"%WINDOWS%", "SYSTEM32\\TASKS"},
    {"%WINDOWS%", "DOWNLOADED PROGRAM FILES"},
    {"%SYSTEM%", "DRIVERS"}, {"%SYSTEM%", "DRIVERS\\ETC"}, {"%SYSTEM%", "CONFIG"}, {"%SYSTEM%", "TASKS"},
    {"%SYSTEM%", "WBEM"}, {"%SYSTEM%", "SPOOL"},
    {"%SYSTEMX86%", "DRIVERS"}, {"%SYSTEMX86%", "CONFIG"}, {"%SYSTEMX86%", "TASKS"}, {"%SYSTEMX86%", "WBEM"},
    {"%PROGRAM_FILES%", "COMMON FILES"}, {"%PROGRAM_FILES%", "INTERNET EXPLORER"},
    {"%PROGRAM_FILES%", "WINDOWS DEFENDER"}, {"%PROGRAM_FILES%", "WINDOWSAPPS"},
    {"%PROGRAM_FILES%", "WINDOWS NT"}, {"%PROGRAM_FILES%", "WINDOWS MAIL"},
    {"%PROGRAM_FILES%", "WINDOWS MEDIA PLAYER"},
    {"%PROGRAM_FILESX86%", "COMMON FILES"}, {"%PROGRAM_FILESX86%", "INTERNET EXPLORER"},
    {"%PROGRAM_FILESX86%", "WINDOWS DEFENDER"}, {"%PROGRAM_FILESX86%", "WINDOWS NT"},
    {"%PROGRAM_FILESX86%", "WINDOWS MAIL"}, {"%PROGRAM_FILESX86%", "WINDOWS MEDIA PLAYER"},
    {"%APPDATA%", "MICROSOFT"}, {"%APPDATA%", "MICROSOFT\\WINDOWS"},
    {"%APPDATA%", "MICROSOFT\\WINDOWS\\START MENU"}, {"%APPDATA%", "MICROSOFT\\WINDOWS\\START MENU\\PROGRAMS"},
    {"%APPDATA%", "MICROSOFT\\WINDOWS\\START MENU\\PROGRAMS\\STARTUP"}, {"%APPDATA%", "MICROSOFT\\WINDOWS\\RECENT"},
    {"%APPDATA%", "MICROSOFT\\WINDOWS\\SENDTO"}, {"%APPDATA%", "MICROSOFT\\INTERNET EXPLORER"},
    {"%APPDATA%", "MICROSOFT\\INTERNET EXPLORER\\QUICK LAUNCH"},
    {"%LOCAL_APPDATA%", "TEMP"}, {"%LOCAL_APPDATA%", "MICROSOFT"}, {"%LOCAL_APPDATA%", "MICROSOFT\\WINDOWS"},
    {"%LOCAL_APPDATA%", "PROGRAMS"}, {"%LOCAL_APPDATA%", "PACKAGES"},
    {"%COMMON_APPDATA%", "MICROSOFT"}, {"%COMMON_APPDATA%", "MICROSOFT\\WINDOWS"},
    {"%COMMON_APPDATA%", "MICROSOFT\\WINDOWS\\START MENU"},
    {"%COMMON_APPDATA%", "MICROSOFT\\WINDOWS\\START MENU\\PROGRAMS"},
    {"%COMMON_APPDATA%", "MICROSOFT\\WINDOWS\\START MENU\\PROGRAMS\\STARTUP"},
    {"%COMMON_APPDATA%", "PACKAGE CACHE"},
    {"%PROFILE%", "DESKTOP"}, {"%PROFILE%", "DOCUMENTS"}, {"%PROFILE%", "MY DOCUMENTS"},
    {"%PROFILE%", "DOWNLOADS"}, {"%PROFILE%", "MUSIC"}, {"%PROFILE%", "PICTURES"}, {"%PROFILE%", "VIDEOS"},
    {"%PROFILE%", "FAVORITES"}, {"%PROFILE%", "CONTACTS"}, {"%PROFILE%", "LINKS"},
    {"%PROFILE%", "SAVED GAMES"}, {"%PROFILE%", "SEARCHES"}, {"%PROFILE%", "ONEDRIVE"},
    {"%PROFILE%", "APPDATA"}, {"%PROFILE%", "APPDATA\\ROAMING"}, {"%PROFILE%", "APPDATA\\LOCAL"},
    {"%PROFILE%", "APPDATA\\LOCALLOW"}, {"%PROFILE%", "APPDATA\\LOCAL\\TEMP"},
    {"%PROFILE%", "APPLICATION DATA"}, {"%PROFILE%", "LOCAL SETTINGS"}, {"%PROFILE%", "START MENU"},
    {"%STARTMENU%", "PROGRAMS"}, {"%STARTMENU%", "PROGRAMS\\STARTUP"},
    {"%PROGRAMS%", "STARTUP"}, {"%PROGRAMS%", "ACCESSORIES"}, {"%PROGRAMS%", "ADMINISTRATIVE TOOLS"},
    {"", "WINDOWS"}, {"", "WINDOWS\\SYSTEM32"}, {"", "WINDOWS\\SYSWOW64"}, {"", "WINDOWS\\TEMP"},
    {"", "WINDOWS\\FONTS"}, {"", "WINNT"}, {"", "WINNT\\SYSTEM32"},
    {"", "PROGRAM FILES"}, {"", "PROGRAM FILES (X86)"}, {"", "PROGRAM FILES\\COMMON FILES"},
    {"", "PROGRAM FILES (X86)\\COMMON FILES"}, {"", "PROGRAMDATA"},
    {"", "USERS"}, {"", "USERS\\*"}, {"", "USERS\\*\\DESKTOP"}, {"", "USERS\\*\\DOCUMENTS"},
    {"", "USERS\\*\\DOWNLOADS"}, {"", "USERS\\*\\APPDATA"}, {"", "USERS\\*\\APPDATA\\ROAMING"},
    {"", "USERS\\*\\APPDATA\\LOCAL"}, {"", "USERS\\*\\APPDATA\\LOCAL\\TEMP"},
    {"", "DOCUMENTS AND SETTINGS"}, {"", "DOCUMENTS AND SETTINGS\\*"},
    {"", "DOCUMENTS AND SETTINGS\\*\\DESKTOP"}, {"", "DOCUMENTS AND SETTINGS\\*\\APPLICATION DATA"},
    {"", "DOCUMENTS AND SETTINGS\\*\\LOCAL SETTINGS"}, {"", "DOCUMENTS AND SETTINGS\\*\\LOCAL SETTINGS\\TEMP"},
    {"", "$RECYCLE.BIN"}, {"", "RECYCLER"}, {"", "SYSTEM VOLUME INFORMATION"}, {"", "BOOT"},
    {"", "RECOVERY"},
};

namespace tables {
template <typename T, size_t N>
constexpr bool AllAscii(const T (&names)[N]) {
    for (const T& name : names)
        if constexpr (std::is_same_v<T, TSharedFolder>) {
            if (!IsAscii(name.Base) || !IsAscii(name.Below)) return false;
        } else if (!IsAscii(name)) {
            return false;
        }
    return true;
}
static_assert(AllAscii(kSystemProcesses) && AllAscii(kSystemServices) && AllAscii(kSharedKeys) &&
              AllAscii(kKeysSharedByBothViews) && AllAscii(kRedirectedClassKeys) && AllAscii(kSharedFolders));
}  // namespace tables

}  // namespace purgex::lint
