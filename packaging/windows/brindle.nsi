; NSIS script: builds WindowsSetup.exe from the portable folder. scripts/windows
; runs it as
;   makensis -DVERSION_FILE=<build>/packaging/windows/version.nsh -DSOURCE_DIR=<portable folder>
;            -DFILE_LIST=<uninstall list>
;            -DOUT_FILE=<...>/WindowsSetup.exe brindle.nsi
; FILE_LIST holds a Delete line for every file of the folder and an RMDir line
; for every subfolder, deepest first. Silent install: WindowsSetup.exe /S.
; 64-bit, like the program: it runs under a 64-bit Wine too.
Target amd64-unicode
ManifestSupportedOS Win10
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WinVer.nsh"
!include "x64.nsh"

!ifdef VERSION_FILE
  !include "${VERSION_FILE}"
!endif
!ifndef VERSION
  !error "pass -DVERSION_FILE=<build>/packaging/windows/version.nsh"
!endif
!ifndef SOURCE_DIR
  !error "pass -DSOURCE_DIR=... (the portable folder)"
!endif
!ifndef FILE_LIST
  !error "pass -DFILE_LIST=... (what the uninstaller removes)"
!endif
!ifndef OUT_FILE
  !define OUT_FILE "WindowsSetup.exe"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brindle"

Name "Brindle"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\Brindle"
InstallDirRegKey HKLM "Software\Zelmora\Brindle" "InstallDir"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Brindle"
VIAddVersionKey "CompanyName" "Zelmora"
VIAddVersionKey "FileDescription" "Brindle setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright 2025 Zelmora"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\brindle.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ; Qt 6 runs on 64-bit Windows 10 or later only.
  ${IfNot} ${RunningX64}
  ${OrIfNot} ${AtLeastWin10}
    MessageBox MB_OK|MB_ICONSTOP "Brindle needs 64-bit Windows 10 or later." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Brindle" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${SOURCE_DIR}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ; The Start menu of all users.
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Brindle"
  CreateShortcut "$SMPROGRAMS\Brindle\Brindle.lnk" "$INSTDIR\brindle.exe"
  CreateShortcut "$SMPROGRAMS\Brindle\Uninstall Brindle.lnk" "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "Software\Zelmora\Brindle" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Brindle"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Zelmora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brindle.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Brindle\Brindle.lnk"
  Delete "$SMPROGRAMS\Brindle\Uninstall Brindle.lnk"
  RMDir "$SMPROGRAMS\Brindle"
  ; Only what the setup put there: adb and aapt2 that the user added to
  ; platform-tools stay, and so does that folder then.
  !include "${FILE_LIST}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Zelmora\Brindle"
SectionEnd
