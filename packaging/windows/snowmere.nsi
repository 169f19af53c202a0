; Snowmere-Setup.exe: installs Snowmere.scr and hollymark.exe.
;
; Run elevated (an administrator; the setup asks for it when the account can
; have it) it installs for every user: both programs into the Windows
; directory, where the display settings list screen savers and hollymark.exe
; looks for the saver, and the uninstaller into Program Files. Otherwise it
; installs for the current user only, into %LOCALAPPDATA%\Programs\Snowmere,
; and makes Snowmere that user's screen saver, switched on (SCRNSAVE.EXE
; holds the full path, as a saver outside the Windows directories is found
; by nothing else; hollymark.exe finds the saver beside itself).
; /CurrentUser installs for the current user even when elevated.
;
; Either way: a Start-menu entry "Snowmere Settings" (the saver with /c), an
; Add/Remove Programs entry, and an uninstaller that takes away every file and
; key the setup added, and SCRNSAVE.EXE when it still names this Snowmere.
; /S runs the setup and the uninstaller silently.
;
; Pages: welcome, licence, the folder (per-user installs only: a per-machine
; install has its programs in the Windows directory), progress, and a finish
; page offering the saver's settings and a preview; the uninstaller
; confirms what it removes and ends with a finish page.
;
; makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DSAVER=Snowmere.scr -DHOLLYMARK=hollymark.exe
;          -DICON=snowmere.ico -DLICENSE=LICENSE -DPUBLISHER=... -DCOPYRIGHT=... -DURL=...
;          -DOUTFILE=Snowmere-Setup.exe snowmere.nsi

; A 64-bit setup for the 64-bit programs: no file-system or registry
; redirection to work around (and it needs no 32-bit layer under Wine).
Unicode true
Target amd64-unicode
!ifndef VERSION | VERSION4 | SAVER | HOLLYMARK | OUTFILE | ICON | LICENSE | PUBLISHER | COPYRIGHT | URL
  !error "define VERSION, VERSION4, SAVER, HOLLYMARK, OUTFILE, ICON, LICENSE, PUBLISHER, COPYRIGHT and URL"
!endif

!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include MUI2.nsh

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Snowmere"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SHORTCUT "Snowmere Settings.lnk"

Name "Snowmere"
OutFile "${OUTFILE}"
RequestExecutionLevel highest
; Sharp at any scale: the pages are laid out for the system DPI.
ManifestDPIAware true
ManifestSupportedOS all
BrandingText "Snowmere ${VERSION}"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIAddVersionKey "ProductName" "Snowmere"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Snowmere screen saver setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

Var FinishText   ; what the finish page says

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TEXT "This will install Snowmere ${VERSION}, a screen saver: a snowy landscape where predators chase their prey.$\r$\n$\r$\nRun as an administrator, it installs Snowmere for every user of this computer; otherwise for you alone.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE DirectoryPre
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open screen saver settings"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenSettings
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Preview now"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION PreviewNow
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.ConfirmShow
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

Var PerMachine   ; 1: for every user, 0: for the current user
Var Saver        ; the installed saver's full path
Var ProgDir      ; where Snowmere.scr and hollymark.exe go
Var SwitchedOn   ; 1 when the setup switched the screen saver on
Var Bytes        ; the installed files' size so far

; $0 = 1 when the setup runs with administrator rights.
!macro IsAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
!macroend

; The layout of one mode: shell folders, registry root, the three paths.
!macro UseMode
  ${If} $PerMachine == 1
    SetShellVarContext all
    StrCpy $ProgDir "$WINDIR"
  ${Else}
    SetShellVarContext current
    StrCpy $ProgDir "$INSTDIR"
  ${EndIf}
  StrCpy $Saver "$ProgDir\Snowmere.scr"
!macroend

; Adds the size of a file to $Bytes.
!macro AddSize PATH
  FileOpen $R0 "${PATH}" r
  FileSeek $R0 0 END $R1
  FileClose $R0
  IntOp $Bytes $Bytes + $R1
!macroend

Function .onInit
  !insertmacro IsAdmin
  StrCpy $PerMachine $0
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/CurrentUser" $2
  ${IfNot} ${Errors}
    StrCpy $PerMachine 0
  ${EndIf}
  ${If} $PerMachine == 1
    StrCpy $INSTDIR "$PROGRAMFILES64\Snowmere"
  ${Else}
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Snowmere"
  ${EndIf}
  !insertmacro UseMode
FunctionEnd

; The folder page is for per-user installs: a per-machine one puts the
; programs in the Windows directory, where Windows looks for screen savers.
Function DirectoryPre
  ${If} $PerMachine == 1
    Abort
  ${EndIf}
FunctionEnd

Function OpenSettings
  Exec '"$Saver" /c'
FunctionEnd

Function PreviewNow
  Exec '"$Saver" /s'
FunctionEnd

Section "Snowmere" SecMain
  !insertmacro UseMode   ; the folder page may have changed $INSTDIR
  SetOutPath "$ProgDir"
  File "/oname=Snowmere.scr" "${SAVER}"
  File "/oname=hollymark.exe" "${HOLLYMARK}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ${If} $PerMachine == 0
    WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$Saver"
    ; Chosen but switched off would never run: switch it on, stored and
    ; announced, as hollymark and the display settings do.
    ; The stored setting, as the display settings keep it ("1" when on).
    StrCpy $SwitchedOn 0
    ReadRegStr $1 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${If} $1 != "1"
      System::Call 'user32::SystemParametersInfoW(i 17, i 1, p 0, i 3) i .r0'  ; SPI_SETSCREENSAVEACTIVE, stored, announced
      ${If} $0 != 0
        StrCpy $SwitchedOn 1
        DetailPrint "The screen saver was switched off: it is now switched on, with Snowmere."
      ${EndIf}
    ${EndIf}
  ${EndIf}

  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$Saver" "/c" "$Saver" 0

  ; SHCTX: HKLM for every user, HKCU for one.
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "Snowmere"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$Saver,0"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINST_KEY}" "URLInfoAbout" "${URL}"
  WriteRegStr SHCTX "${UNINST_KEY}" "HelpLink" "${URL}"
  WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
  ; What is installed, in KB rounded up: the programs and the uninstaller.
  StrCpy $Bytes 0
  !insertmacro AddSize "$ProgDir\Snowmere.scr"
  !insertmacro AddSize "$ProgDir\hollymark.exe"
  !insertmacro AddSize "$INSTDIR\uninstall.exe"
  IntOp $0 $Bytes + 1023
  IntOp $0 $0 / 1024
  WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $0

  ${If} $PerMachine == 1
    StrCpy $FinishText "Snowmere is installed for every user. Pick it in the screen saver settings of the display settings."
  ${ElseIf} $SwitchedOn == 1
    StrCpy $FinishText "Snowmere is installed and is now your screen saver. The screen saver was switched off: it is now switched on."
  ${Else}
    StrCpy $FinishText "Snowmere is installed and is now your screen saver."
  ${EndIf}
SectionEnd

; The uninstaller lies in the folder of the install it removes: Program
; Files for every user (the HKLM entry names it), otherwise the user's own.
Function un.onInit
  ReadRegStr $1 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $1 != ""
  ${AndIf} $1 == $INSTDIR
    StrCpy $PerMachine 1
    !insertmacro IsAdmin
    ${If} $0 != 1
      MessageBox MB_ICONSTOP "Snowmere was installed for every user: run the uninstaller as an administrator." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${Else}
    StrCpy $PerMachine 0
  ${EndIf}
  !insertmacro UseMode
FunctionEnd

; The confirmation names what goes: a per-machine install keeps its
; programs in the Windows directory, not in the uninstaller's folder.
Var ConfirmList
Function un.ConfirmShow
  !insertmacro MUI_HEADER_TEXT "Uninstall Snowmere" "Remove Snowmere from this computer."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 20u "Snowmere will be removed from this computer. Click Uninstall to remove:"
  Pop $0
  StrCpy $ConfirmList "$ProgDir\Snowmere.scr$\r$\n$ProgDir\hollymark.exe$\r$\n$INSTDIR\uninstall.exe"
  StrCpy $ConfirmList "$ConfirmList$\r$\n$SMPROGRAMS\${SHORTCUT}"
  StrCpy $ConfirmList "$ConfirmList$\r$\nthe Add/Remove Programs entry"
  StrCpy $ConfirmList "$ConfirmList$\r$\nthe screen saver setting, when it names this Snowmere"
  ${NSD_CreateLabel} 10u 24u -10u -24u "$ConfirmList"
  Pop $0
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:&Uninstall"
  nsDialogs::Show
FunctionEnd

Section "Uninstall"
  GetFullPathName /SHORT $1 "$Saver"   ; while the file is there
  Delete "$ProgDir\Snowmere.scr"
  Delete "$ProgDir\hollymark.exe"
  ${If} ${FileExists} "$ProgDir\Snowmere.scr"
  ${OrIf} ${FileExists} "$ProgDir\hollymark.exe"
    ; Still running: keep everything else, so that a second run can finish.
    MessageBox MB_ICONSTOP "Snowmere is in use and could not be removed. Close it and run the uninstaller again." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}

  ; SCRNSAVE.EXE only while it names this saver (by its full or short path).
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == $Saver
  ${OrIf} $0 == $1
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${EndIf}

  Delete "$SMPROGRAMS\${SHORTCUT}"
  DeleteRegKey SHCTX "${UNINST_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} $PerMachine == 0
    RMDir "$LOCALAPPDATA\Programs"   ; only when empty: it may have been ours
  ${EndIf}
SectionEnd
