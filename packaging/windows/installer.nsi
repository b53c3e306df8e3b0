; The Windows installer of the receiver, built by `./package windows` with Debian's makensis.
;
; Installs for the current user only (no administrator rights) into
; %LOCALAPPDATA%\Programs\Tidewick, adds a Start-menu shortcut that carries the application user
; model id of the program's notifications, optionally starts the program at login (the same Run
; value that the program's tray menu switches), and registers an uninstaller with Windows. The
; uninstaller removes exactly the files it installed and keeps the user's state folder
; (%USERPROFILE%\.config\tidewick: pairing, message history, run log) unless asked.
;
; Command line (silent use: /S):
;   setup.exe [/S] [/AUTOSTART] [/D=<folder>]      /AUTOSTART turns on the start at login
;   uninstall.exe [/S] [/DELETEDATA]               /DELETEDATA also deletes the state folder
; Either ends with exit code 2 when the program is still running (it keeps its files open).
; The uninstaller goes on from a copy of itself in the temporary folder and returns at once with 0;
; only `uninstall.exe /S _?=<folder>` runs in place, waits until it is done and returns its own
; exit code (it then leaves uninstall.exe itself behind).
;
; Defined by the packaging command (makensis -D...): VERSION, VERSION_QUAD (a.b.c.d), STAGE_DIR (the
; program's folder as it goes into the zip), UNINSTALL_LIST (the generated Delete/RMDir lines),
; ICON, WELCOME_BITMAP (164 x 314) and HEADER_BITMAP (150 x 57), APP_ID, RUN_VALUE, RUNNING_MUTEX
; (the name of the mutex the running program holds), OUT_FILE.

!ifndef VERSION | VERSION_QUAD | STAGE_DIR | UNINSTALL_LIST | ICON | WELCOME_BITMAP | HEADER_BITMAP | APP_ID | RUN_VALUE | RUNNING_MUTEX | OUT_FILE
  !error "installer.nsi is built by ./package windows"
!endif

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS Win10
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include Win\COM.nsh
!include Win\Propkey.nsh

!define PRODUCT "潮汐灯芯接收端"
!define EXE "tidewick_desktop.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tidewick"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Name and icon that Windows shows on the program's notifications.
!define APP_ID_KEY "Software\Classes\AppUserModelId\${APP_ID}"
; The shortcut lies in a folder of its own: the program deletes a shortcut named like itself
; directly under Programs at every start (a stale one of an earlier release).
!define SHORTCUT_DIR "$SMPROGRAMS\潮汐灯芯"
!define SHORTCUT "${SHORTCUT_DIR}\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\Tidewick"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=0 "CompanyName" "Tidewick"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) Tidewick"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The program's own pictures: the icon on its blue beside the welcome and finish texts, and in the
; corner of the other pages.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BITMAP}"
!define MUI_HEADERIMAGE_UNBITMAP "${HEADER_BITMAP}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_WELCOMEPAGE_TITLE "欢迎安装${PRODUCT}"
!define MUI_WELCOMEPAGE_TEXT "${PRODUCT}接收手机发送端发来的文字，写入剪贴板并粘贴到当前窗口。$\r$\n$\r$\n程序只为当前用户安装，不需要管理员权限。安装前请先退出正在运行的${PRODUCT}。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; Ends the (un)installer with exit code 2 while the program runs: its files cannot be replaced
; or removed then. The running program holds a named mutex from its first moment, with its window
; shown, hidden in the tray or not yet made; a window of another program with the same title does
; not count. (A mutex that exists but may not be opened is someone's too: ERROR_ACCESS_DENIED.)
!macro RefuseWhileRunning
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p.r0 ?e'
    Pop $1
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 <> 5
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT}正在运行。请在托盘菜单中选择“退出程序”，然后重试。" /SD IDCANCEL IDRETRY +3
    SetErrorLevel 2
    Quit
  ${Loop}
!macroend

; Creates the shortcut with the application user model id, so that Windows shows the program's
; notifications under its name and icon.
Function CreateProgramShortcut
  CreateDirectory "${SHORTCUT_DIR}"
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r0 ""
  ${If} $0 P<> 0
    ${IShellLink::SetPath} $0 '("$INSTDIR\${EXE}").r1'
    ${IShellLink::SetWorkingDirectory} $0 '("$INSTDIR")'
    ${IShellLink::SetIconLocation} $0 '("$INSTDIR\${EXE}",0)'
    ${IShellLink::SetDescription} $0 '("${PRODUCT}")'
    ${IUnknown::QueryInterface} $0 '("${IID_IPropertyStore}",.r1)'
    ${If} $1 P<> 0
      System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r2'
      System::Call '*(&w${NSIS_MAX_STRLEN} "${APP_ID}")p.r4'
      System::Call '*${SYSSTRUCT_PROPVARIANT}(${VT_LPWSTR},,$4)p.r3'
      ${IPropertyStore::SetValue} $1 '($2,$3)'
      ${IPropertyStore::Commit} $1 ""
      System::Free $2
      System::Free $3
      System::Free $4
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::QueryInterface} $0 '("${IID_IPersistFile}",.r1)'
    ${If} $1 P<> 0
      ${IPersistFile::Save} $1 '("${SHORTCUT}",1).r2'
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::Release} $0 ""
  ${EndIf}
  ${IfNot} ${FileExists} "${SHORTCUT}"
    ; Without COM a plain shortcut still starts the program.
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE}"
  ${EndIf}
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE_DIR}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  Call CreateProgramShortcut

  WriteRegStr HKCU "${APP_ID_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${APP_ID_KEY}" "IconUri" "$INSTDIR\data\app_assets\assets\icon\app_icon.png"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tidewick"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Worded as the tray menu's entry that switches the same Run value.
Section /o "开机自动启动" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${EXE}"'
SectionEnd

; Runs after the sections: a start at login that was not chosen is switched off.
Section "-autostart off"
  ${IfNot} ${SectionIsSelected} ${SecAutostart}
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
SectionEnd

Function .onInit
  SetShellVarContext current
  !insertmacro RefuseWhileRunning
  ; An update keeps the start at login as it is; /AUTOSTART turns it on.
  ClearErrors
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AUTOSTART" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT}" UnSecProgram
  SectionIn RO
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  RMDir "${SHORTCUT_DIR}"
  ; The start at login is removed only when it starts this installation (with or without arguments).
  ClearErrors
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${IfNot} ${Errors}
    StrCpy $1 '"$INSTDIR\${EXE}"'
    StrLen $2 $1
    StrCpy $3 $0 $2
    ${If} $3 == $1
    ${OrIf} $0 == "$INSTDIR\${EXE}"
      DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKCU "${APP_ID_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; The program's state folder: %USERPROFILE%\.config\tidewick.
Section /o "un.删除配对信息、消息记录和运行日志" UnSecData
  ReadEnvStr $0 USERPROFILE
  ${If} $0 != ""
    RMDir /r "$0\.config\tidewick"
    RMDir "$0\.config"
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro RefuseWhileRunning
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/DELETEDATA" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecData}
  ${EndIf}
FunctionEnd
