; The Windows installer, built by scripts/build-windows.sh with Debian's makensis:
;   makensis -DVERSION=1.0.3 -DDIST=<the zip's folder> -DICON=<morvane.ico> -DOUTFILE=<setup.exe> installer.nsi
; Per user, without administrator rights, into %LOCALAPPDATA%\Programs\Morvane, as a
; 64-bit installer (Wine and 64-bit Windows run it as the programs it installs). The
; user's settings (the registry's HKCU\Software\Morvane) and the service's files
; (%LOCALAPPDATA%\Morvane: token, board record) are never touched by an install, so an
; upgrade keeps them; the uninstaller removes them only when its box is ticked.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvane"
!define PUBLISHER "The Morvane developers"

Name "Morvane ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Morvane"
; An upgrade goes where the version before it went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Morvane ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1040 "ProductName" "Morvane"
VIAddVersionKey /LANG=1040 "FileDescription" "Installazione di Morvane"
VIAddVersionKey /LANG=1040 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1040 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\morvane.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Italian"

Function .onInit
    ; Installed per user: the 64-bit registry view and nothing under the machine's keys.
    SetRegView 64
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext current
FunctionEnd

Section "Morvane" SecMain
    SectionIn RO
    SetOutPath "$INSTDIR"
    File "${DIST}/morvane.exe"
    File "${DIST}/morvane-ctl.exe"
    File "${DIST}/morvaned.exe"
    File "${DIST}/README.txt"
    SetOutPath "$INSTDIR\licences"
    File /r "${DIST}/licences/*"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Morvane.lnk" "$INSTDIR\morvane.exe" "" "$INSTDIR\morvane.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Morvane"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\morvane.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "Icona sul desktop" SecDesktop
    CreateShortcut "$DESKTOP\Morvane.lnk" "$INSTDIR\morvane.exe" "" "$INSTDIR\morvane.exe" 0
SectionEnd

; Through the user's Startup folder, which needs no rights and which the user sees and can
; empty; morvaned is a console program, so its window starts minimised.
Section /o "Avvia morvaned all'accesso" SecService
    CreateShortcut "$SMSTARTUP\morvaned.lnk" "$INSTDIR\morvaned.exe" "" "$INSTDIR\morvaned.exe" 0 SW_SHOWMINIMIZED
SectionEnd

Section "un.Morvane" UnSecMain
    SectionIn RO
    Delete "$SMPROGRAMS\Morvane.lnk"
    Delete "$DESKTOP\Morvane.lnk"
    Delete "$SMSTARTUP\morvaned.lnk"
    Delete "$INSTDIR\morvane.exe"
    Delete "$INSTDIR\morvane-ctl.exe"
    Delete "$INSTDIR\morvaned.exe"
    Delete "$INSTDIR\README.txt"
    RMDir /r "$INSTDIR\licences"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Left unticked, and so skipped by a silent uninstall: the settings stay for a later install.
Section /o "un.Rimuovi anche le impostazioni" UnSecSettings
    DeleteRegKey HKCU "Software\Morvane"
    RMDir /r "$LOCALAPPDATA\Morvane"
SectionEnd
