// What the recipe checks know about Windows: its processes and services, the
// registry keys and folders that it, its programs and its users share, and the
// keys that 64-bit Windows keeps apart for 32-bit programs. Names are compared
// with a to z folded.
#pragma once

#include <string_view>

namespace purgex::lint {

// Processes that the system cannot do without, or that the removal itself uses.
inline constexpr std::wstring_view kSystemProcesses[] = {
    L"svchost.exe",  L"explorer.exe", L"winlogon.exe", L"csrss.exe",    L"lsass.exe",     L"services.exe",
    L"smss.exe",     L"wininit.exe",  L"dwm.exe",      L"conhost.exe",  L"rundll32.exe",  L"regsvr32.exe",
    L"sc.exe",       L"spoolsv.exe",  L"taskhost.exe", L"taskhostw.exe", L"sihost.exe",   L"ctfmon.exe",
    L"dllhost.exe",  L"lsm.exe",      L"wmiprvse.exe", L"fontdrvhost.exe", L"audiodg.exe", L"msmpeng.exe",
    L"searchindexer.exe", L"taskmgr.exe", L"cmd.exe",   L"powershell.exe", L"userinit.exe",
};

// Services of Windows itself, by the names `sc` takes.
inline constexpr std::wstring_view kSystemServices[] = {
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
inline constexpr std::wstring_view kSharedKeys[] = {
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
inline constexpr std::wstring_view kKeysSharedByBothViews[] = {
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
inline constexpr std::wstring_view kRedirectedClassKeys[] = {L"CLSID", L"INTERFACE", L"TYPELIB", L"APPID"};

// Folders that Windows, its programs or the user keep, below a placeholder or a
// drive root (folded; "*" stands for any one part). The folders of the
// placeholders themselves are shared by their nature.
struct TSharedFolder {
    std::wstring_view Base;  // a placeholder, or "" for a root
    std::wstring_view Below;
};

inline constexpr TSharedFolder kSharedFolders[] = {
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

}  // namespace purgex::lint
