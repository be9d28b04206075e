; Ferlo's German installer for Windows, built by scripts/windows/make-installer
; with makensis. It installs for the current user only, into a folder the user
; may write to: Ferlo keeps Ferlo389.ini in its working folder, the program's.
; The uninstaller removes what was installed and leaves Ferlo389.ini.
Unicode true
; A 64-bit installer for the 64-bit program (and for a Wine without 32-bit support).
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

; Given by make-installer: FERLO_VERSION, FERLO_STAGE (the files to install,
; the icon, the pictures, the lists of files and types), FERLO_OUT (the
; installer's path).
Name "Ferlo ${FERLO_VERSION}"
OutFile "${FERLO_OUT}"
InstallDir "$LOCALAPPDATA\Programs\Ferlo"
InstallDirRegKey HKCU "Software\Ferlo" "InstallDir"
RequestExecutionLevel user
SetCompressor /SOLID lzma
BrandingText "Ferlo ${FERLO_VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ferlo"
!define PUBLISHER "The Ferlo developers"
; "Öffnen mit": the program and a file type of its own, which no extension
; takes as its default; each extension only offers it.
!define APP_KEY "Software\Classes\Applications\ferlo.exe"
!define PROGID "Ferlo.Audiodatei"
!define PROGID_KEY "Software\Classes\${PROGID}"
; Explorer starts the verb in a folder of its choosing: the program is told
; to work in its own, where LAME.exe and Ferlo389.ini lie.
!define OPEN_COMMAND '"$INSTDIR\ferlo.exe" --program-folder "%1"'
!define MENU_FOLDER "$SMPROGRAMS\Ferlo"

!define MUI_ICON "${FERLO_STAGE}\ferlo.ico"
!define MUI_UNICON "${FERLO_STAGE}\ferlo.ico"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${FERLO_STAGE}\header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${FERLO_STAGE}\header.bmp"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${FERLO_STAGE}\sidebar.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${FERLO_STAGE}\sidebar.bmp"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Ferlo starten"
!define MUI_FINISHPAGE_RUN_FUNCTION StartFerlo

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${FERLO_STAGE}\LIZENZ.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

; The directory page's sizes in German, with a decimal comma: makensis
; writes "31.6 MB", and this runs after it has, at every change of the folder.
Function .onVerifyInstDir
  IfSilent done
  Push $0
  Push $1
  FindWindow $0 "#32770" "" $HWNDPARENT
  ${If} $0 <> 0
    ; "Benötigter Speicher" and "Verfügbarer Speicher".
    GetDlgItem $1 $0 1023
    Push $1
    Call DecimalComma
    GetDlgItem $1 $0 1024
    Push $1
    Call DecimalComma
  ${EndIf}
  Pop $1
  Pop $0
  done:
FunctionEnd

; The control on the stack: its text with every "." a ",".
Function DecimalComma
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  ${If} $R0 <> 0
    System::Call 'user32::GetWindowTextW(p R0, w .R1, i ${NSIS_MAX_STRLEN})'
    StrCpy $R2 ""
    StrCpy $R3 0
    ${Do}
      StrCpy $R4 $R1 1 $R3
      ${If} $R4 == ""
        ${ExitDo}
      ${EndIf}
      ${If} $R4 == "."
        StrCpy $R4 ","
      ${EndIf}
      StrCpy $R2 "$R2$R4"
      IntOp $R3 $R3 + 1
    ${Loop}
    SendMessage $R0 ${WM_SETTEXT} 0 "STR:$R2"
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; In its own folder, as the Start-menu link starts it.
Function StartFerlo
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\ferlo.exe"'
FunctionEnd

Section "Ferlo"
  SetOutPath "$INSTDIR"
  !include "${FERLO_STAGE}\files.nsh"
  WriteUninstaller "$INSTDIR\Deinstallieren.exe"
  ; The links start in $OUTDIR, the program's own folder, where LAME.exe lies.
  SetOutPath "$INSTDIR"
  Delete "$SMPROGRAMS\Ferlo.lnk" ; where an earlier installer put it
  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\Ferlo.lnk" "$INSTDIR\ferlo.exe" "" "$INSTDIR\ferlo.exe" 0
  CreateShortcut "${MENU_FOLDER}\Ferlo deinstallieren.lnk" "$INSTDIR\Deinstallieren.exe" "" \
    "$INSTDIR\Deinstallieren.exe" 0
  WriteRegStr HKCU "Software\Ferlo" "InstallDir" "$INSTDIR"

  WriteRegStr HKCU "${APP_KEY}" "FriendlyAppName" "Ferlo"
  WriteRegStr HKCU "${APP_KEY}\DefaultIcon" "" "$INSTDIR\ferlo.exe,0"
  WriteRegStr HKCU "${APP_KEY}\shell\open\command" "" '${OPEN_COMMAND}'
  WriteRegStr HKCU "${PROGID_KEY}" "" "Audiodatei für Ferlo"
  WriteRegStr HKCU "${PROGID_KEY}\DefaultIcon" "" "$INSTDIR\ferlo.exe,0"
  WriteRegStr HKCU "${PROGID_KEY}\shell\open" "FriendlyAppName" "Ferlo"
  WriteRegStr HKCU "${PROGID_KEY}\shell\open\command" "" '${OPEN_COMMAND}'
  !include "${FERLO_STAGE}\types.nsh"
  ; Explorer reads the changed offers at once.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Ferlo ${FERLO_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${FERLO_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ferlo.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Deinstallieren.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as the Apps list shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  !include "${FERLO_STAGE}\unfiles.nsh"
  Delete "$INSTDIR\Deinstallieren.exe"
  Delete "${MENU_FOLDER}\Ferlo.lnk"
  Delete "${MENU_FOLDER}\Ferlo deinstallieren.lnk"
  RMDir "${MENU_FOLDER}"
  Delete "$SMPROGRAMS\Ferlo.lnk"
  ; Only Ferlo's own offers: what other programs set stays.
  !include "${FERLO_STAGE}\untypes.nsh"
  DeleteRegKey HKCU "${APP_KEY}"
  DeleteRegKey HKCU "${PROGID_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Ferlo"
  ; Not /r: the folder stays while it holds the user's Ferlo389.ini.
  RMDir "$INSTDIR"
SectionEnd
