; Ferlo's German installer for Windows, built by scripts/windows/make-installer
; with makensis. It installs for the current user only, into a folder the user
; may write to: Ferlo keeps Ferlo389.ini in its working folder, the program's.
; The uninstaller removes what was installed and leaves Ferlo389.ini.
Unicode true
; A 64-bit installer for the 64-bit program (and for a Wine without 32-bit support).
Target amd64-unicode
!include "MUI2.nsh"

; Given by make-installer: FERLO_VERSION, FERLO_STAGE (the files to install),
; FERLO_OUT (the installer's path).
Name "Ferlo ${FERLO_VERSION}"
OutFile "${FERLO_OUT}"
InstallDir "$LOCALAPPDATA\Programs\Ferlo"
InstallDirRegKey HKCU "Software\Ferlo" "InstallDir"
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ferlo"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${FERLO_STAGE}\LIZENZ.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Section "Ferlo"
  SetOutPath "$INSTDIR"
  !include "${FERLO_STAGE}\files.nsh"
  WriteUninstaller "$INSTDIR\Deinstallieren.exe"
  ; The shortcut starts Ferlo in its own folder, where LAME.exe lies.
  CreateShortcut "$SMPROGRAMS\Ferlo.lnk" "$INSTDIR\ferlo.exe" "" "$INSTDIR\ferlo.exe" 0
  WriteRegStr HKCU "Software\Ferlo" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Ferlo ${FERLO_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${FERLO_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Deinstallieren.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !include "${FERLO_STAGE}\unfiles.nsh"
  Delete "$INSTDIR\Deinstallieren.exe"
  Delete "$SMPROGRAMS\Ferlo.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Ferlo"
  ; Not /r: the folder stays while it holds the user's Ferlo389.ini.
  RMDir "$INSTDIR"
SectionEnd
