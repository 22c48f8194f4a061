; The Windows installer: the portable folder's files into a programs folder, a Start-menu
; shortcut for each program, an uninstaller and an entry in Apps & features, for all users of
; the PC or for the user who runs it. Made by scripts/windows-installer, which passes VERSION,
; ICON, OUTFILE, SIZE_KB and the file lists it made from the portable folder (FILES_NSH
; installs them, UNFILES_NSH removes exactly them again).
;
;   setup.exe /S                  silently; for all users when run by an administrator
;   setup.exe /S /CurrentUser     silently, for this user only: no administrator rights needed
;   setup.exe /S /AllUsers        silently, for all users, or refused without administrator rights
;   /D=<folder> (last) installs into another folder
;   uninstall.exe /S              silently removes the install that it belongs to
;
; Exit codes: 0 done, 1 cancelled by the user, 2 refused. Every run appends what it did or why
; it refused to %TEMP%\kv4627s-tool-setup.log, which is all a silent run can tell.

Unicode true
; A 64-bit installer for 64-bit programs: it sees the real Program Files and registry.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define PRODUCT "KV4627S Sensor Tool"
!define PUBLISHER "KV4627S tool developers"
!define MAIN_EXE "kv4627s-tool.exe"
!define UNINSTALLER "uninstall.exe"
; Under HKLM for an all-users install, under HKCU for a per-user one.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\kv4627s-tool"
!define LOG "$TEMP\kv4627s-tool-setup.log"

; The programs of the package, each with the name of its Start-menu shortcut (one name whatever
; language the installer ran in, so that any uninstaller finds it). Their files come with the
; portable folder; a program added to it needs one more line here, which gives it its shortcut
; and keeps the installer and uninstaller from going on while it runs.
!macro FOR_EACH_PROGRAM DO
    !insertmacro ${DO} "${MAIN_EXE}" "${PRODUCT}"
    !insertmacro ${DO} "kv4627s-assistant.exe" "KV4627S Calibration Assistant"
!macroend

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "KV4627S tool developers"

; All users (Program Files) or only the user who runs it (their own programs folder,
; %LOCALAPPDATA%\Programs). "Highest" asks an administrator for elevation and lets them choose,
; all users by default; a technician without administrator rights is asked nothing and gets the
; per-user install. The mode goes into the shell folders and registry root (SHCTX) used below.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
; A second install goes where the first one of its mode went, and an administrator who
; installed for themselves alone is offered that again.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
; The uninstaller takes its mode from where it lies (un.onInit), and the command line is read
; in .onInit: MultiUser's own reading would show a box that a silent install waits on forever.
!define MULTIUSER_NOUNINSTALL
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the one for a Windows in none of these languages.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"

; $R7 names the running program, $R9 its folder; $R0, $R1 and $R2 the previous install's
; folder, version and its uninstaller's exit code.
LangString Running ${LANG_ENGLISH} "$R7 is running from $R9. Close it, then run this again."
LangString Running ${LANG_SIMPCHINESE} "$R7 正在运行（$R9）。请先关闭它，然后重新运行本程序。"
LangString Running ${LANG_TRADCHINESE} "$R7 正在執行（$R9）。請先關閉它，然後重新執行本程式。"
LangString RunningRetry ${LANG_ENGLISH} "$R7 is running from $R9.$\r$\nClose it, then click Retry."
LangString RunningRetry ${LANG_SIMPCHINESE} "$R7 正在运行（$R9）。$\r$\n请先关闭它，然后点击“重试”。"
LangString RunningRetry ${LANG_TRADCHINESE} "$R7 正在執行（$R9）。$\r$\n請先關閉它，然後按「重試」。"
LangString OldNotRemoved ${LANG_ENGLISH} "The installed version $R1 in $R0 could not be removed (its uninstaller ended with $R2). Nothing was installed."
LangString OldNotRemoved ${LANG_SIMPCHINESE} "无法移除已安装的版本 $R1（$R0），其卸载程序以 $R2 结束。未安装任何内容。"
LangString OldNotRemoved ${LANG_TRADCHINESE} "無法移除已安裝的版本 $R1（$R0），其解除安裝程式以 $R2 結束。未安裝任何內容。"
LangString AllUsersNeedsAdmin ${LANG_ENGLISH} "Installing for all users of this computer needs administrator rights. Install for yourself only (/CurrentUser), or ask an administrator."
LangString AllUsersNeedsAdmin ${LANG_SIMPCHINESE} "为本机所有用户安装需要管理员权限。请只为自己安装（/CurrentUser），或请管理员安装。"
LangString AllUsersNeedsAdmin ${LANG_TRADCHINESE} "為本機所有使用者安裝需要系統管理員權限。請只為自己安裝（/CurrentUser），或請系統管理員安裝。"
LangString RemoveNeedsAdmin ${LANG_ENGLISH} "${PRODUCT} in $INSTDIR was installed for all users of this computer; removing it needs administrator rights."
LangString RemoveNeedsAdmin ${LANG_SIMPCHINESE} "$INSTDIR 中的 ${PRODUCT} 是为本机所有用户安装的，移除它需要管理员权限。"
LangString RemoveNeedsAdmin ${LANG_TRADCHINESE} "$INSTDIR 中的 ${PRODUCT} 是為本機所有使用者安裝的，移除它需要系統管理員權限。"

; Functions that the installer and the uninstaller both need, each under its own name (NSIS
; keeps the uninstaller's functions apart, with the "un." prefix).
!macro COMMON_FUNCTIONS UN
    ; Appends the line on the stack, with the time, to the log.
    Function ${UN}Log
        Exch $R0
        Push $R1
        Push $R2
        Push $R3
        Push $R4
        Push $R5
        Push $R6
        Push $R7
        ${GetTime} "" "L" $R1 $R2 $R3 $R4 $R5 $R6 $R7
        ClearErrors
        FileOpen $R4 "${LOG}" a
        ${IfNot} ${Errors}
            FileSeek $R4 0 END
            FileWriteUTF16LE /BOM $R4 "$R3-$R2-$R1 $R5:$R6:$R7 ${PRODUCT} ${VERSION}: $R0$\r$\n"
            FileClose $R4
        ${EndIf}
        Pop $R7
        Pop $R6
        Pop $R5
        Pop $R4
        Pop $R3
        Pop $R2
        Pop $R1
        Pop $R0
    FunctionEnd

    ; Stops with the message on the stack: in a box when someone watches, in the log always,
    ; and exit code 2.
    Function ${UN}Refuse
        Exch $R0
        MessageBox MB_OK|MB_ICONSTOP "$R0" /SD IDOK
        Push "refused: $R0"
        Call ${UN}Log
        SetErrorLevel 2
        Quit
    FunctionEnd

    ; Goes on only when no program of the package runs from the folder on the stack. Windows
    ; keeps a running program's file open without write sharing, so a program that cannot be
    ; opened for writing runs, and its folder could only be half replaced or half removed.
    ; This needs no plugin and no cooperation from the programs. Someone watching may close the
    ; program and retry.
    Function ${UN}CheckNotRunning
        Exch $R9
        Push $R8
        Push $R7
        retry:
        StrCpy $R7 ""
        !insertmacro FOR_EACH_PROGRAM FIND_RUNNING
        ${If} $R7 != ""
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RunningRetry)" /SD IDCANCEL IDRETRY retry
            Push "$(Running)"
            Call ${UN}Refuse
        ${EndIf}
        Pop $R7
        Pop $R8
        Pop $R9
    FunctionEnd
!macroend

; Sets $R7 to the program's name when its file in folder $R9 cannot be opened for writing.
; Opening for appending writes nothing and keeps the file's time.
!macro FIND_RUNNING EXE NAME
    ${If} ${FileExists} "$R9\${EXE}"
        ClearErrors
        FileOpen $R8 "$R9\${EXE}" a
        ${If} ${Errors}
            StrCpy $R7 "${NAME}"
        ${Else}
            FileClose $R8
        ${EndIf}
    ${EndIf}
!macroend

!macro CREATE_SHORTCUT EXE NAME
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
!macroend

!macro DELETE_SHORTCUT EXE NAME
    Delete "$SMPROGRAMS\${NAME}.lnk"
!macroend

!insertmacro COMMON_FUNCTIONS ""
!insertmacro COMMON_FUNCTIONS "un."

Function .onInit
    SetRegView 64
    ; A folder given with /D= comes before .onInit; MultiUser's mode would replace it.
    StrCpy $R0 $INSTDIR
    !insertmacro MULTIUSER_INIT
    ${GetParameters} $R1
    ClearErrors
    ${GetOptions} $R1 "/CurrentUser" $R2
    ${IfNot} ${Errors}
        Call MultiUser.InstallMode.CurrentUser
    ${EndIf}
    ClearErrors
    ${GetOptions} $R1 "/AllUsers" $R2
    ${IfNot} ${Errors}
        ${If} $MultiUser.Privileges != "Admin"
        ${AndIf} $MultiUser.Privileges != "Power"
            Push "$(AllUsersNeedsAdmin)"
            Call Refuse
        ${EndIf}
        Call MultiUser.InstallMode.AllUsers
    ${EndIf}
    ${If} $R0 != ""
        StrCpy $INSTDIR $R0
    ${EndIf}
FunctionEnd

Section "Install"
    ; Nothing is touched while a program of the package runs, here or in the previous install.
    Push $INSTDIR
    Call CheckNotRunning
    ; The previous version of this mode goes first, through its own uninstaller, so that no
    ; file that only it had stays behind. Run in place (_?=) it neither copies itself away nor
    ; returns before it is done, and it leaves itself and its folder to be removed here.
    ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $R1 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $R0 != ""
    ${AndIf} ${FileExists} "$R0\${UNINSTALLER}"
        Push $R0
        Call CheckNotRunning
        ClearErrors
        ExecWait '"$R0\${UNINSTALLER}" /S _?=$R0' $R2
        ${If} ${Errors}
        ${OrIf} $R2 != 0
            Push "$(OldNotRemoved)"
            Call Refuse
        ${EndIf}
        Delete "$R0\${UNINSTALLER}"
        RMDir "$R0"
        Push "removed version $R1 from $R0"
        Call Log
    ${EndIf}

    !include "${FILES_NSH}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    !insertmacro FOR_EACH_PROGRAM CREATE_SHORTCUT

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${MAIN_EXE},0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${If} $MultiUser.InstallMode == "AllUsers"
        Push "installed for all users in $INSTDIR"
    ${Else}
        Push "installed for this user in $INSTDIR"
    ${EndIf}
    Call Log
SectionEnd

Function un.onInit
    SetRegView 64
    ; This uninstaller removes the install that it lies in: the all-users one when the
    ; machine's entry names its folder, else the user's own.
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 == $INSTDIR
        SetShellVarContext all
        UserInfo::GetAccountType
        Pop $R1
        ${If} $R1 != "Admin"
        ${AndIf} $R1 != "Power"
            Push "$(RemoveNeedsAdmin)"
            Call un.Refuse
        ${EndIf}
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd

Section "Uninstall"
    Push $INSTDIR
    Call un.CheckNotRunning
    !insertmacro FOR_EACH_PROGRAM DELETE_SHORTCUT
    ; Only what the installer put there, so a folder chosen by mistake keeps its other files.
    !include "${UNFILES_NSH}"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    ; The entry only if it is this install's: the same user may have another one elsewhere.
    ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 == $INSTDIR
        DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ${EndIf}
    Push "removed from $INSTDIR"
    Call un.Log
SectionEnd
