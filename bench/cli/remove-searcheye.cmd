@echo off
rem What an administrator would otherwise run to remove SearchEye SE: one tool
rem a trace, each started by the batch. The benchmark checks that it removes
rem the same traces as PurgexCli remove and keeps the same neighbours.
taskkill /f /im "SearchEye SE.exe" >nul 2>&1
regsvr32 /s /u "%ProgramFiles%\SearchEye SE\searcheye se.dll"
reg delete "HKCU\Software\Microsoft\Windows\CurrentVersion\Run" /v "SearchEye SE" /f >nul 2>&1
reg delete "HKLM\Software\Microsoft\Windows\CurrentVersion\Run" /v "SearchEye SE" /f /reg:32 >nul 2>&1
reg delete "HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchEye SE" /f >nul 2>&1
reg delete "HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchEye SE" /f /reg:32 >nul 2>&1
reg delete "HKCU\Software\SearchEye SE" /f >nul 2>&1
reg delete "HKCU\Software\Microsoft\Windows\CurrentVersion\Ext\Settings\{774A35E7-384B-4B70-A612-78B85018A812}" /f >nul 2>&1
reg delete "HKCU\Software\Microsoft\Windows\CurrentVersion\Ext\Stats\{774A35E7-384B-4B70-A612-78B85018A812}" /f >nul 2>&1
reg delete "HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects\{774A35E7-384B-4B70-A612-78B85018A812}" /f /reg:32 >nul 2>&1
reg delete "HKLM\Software\Microsoft\Windows\CurrentVersion\App Management\ARPCache\SearchEye SE" /f /reg:32 >nul 2>&1
reg delete "HKCR\CLSID\{774A35E7-384B-4B70-A612-78B85018A812}" /f /reg:32 >nul 2>&1
attrib -r -h -s "%ProgramFiles%\SearchEye SE\*.*" >nul 2>&1
del /f /q "%ProgramFiles%\SearchEye SE\*.*" >nul 2>&1
rmdir "%ProgramFiles%\SearchEye SE" >nul 2>&1
exit /b 0
