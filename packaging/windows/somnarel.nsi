; The Windows installer, somnarel-<version>-setup.exe, written by scripts/windows.sh with
; Debian's makensis:
;   makensis -DVERSION=1.1.0 -DSTAGE=<the zip's folder> -DICON=<somnarel.ico>
;            -DUNINSTALL_FILES=<Delete and RMDir lines for the folder's files>
;            -DSIZE_KB=<the folder's size> -DOUTFILE=<setup.exe> somnarel.nsi
; It copies the zip's folder into Program Files, adds a Start-menu shortcut and registers its
; uninstaller with Windows' installed programs; the uninstaller removes all of these and
; nothing else. It speaks Simplified Chinese, and English on systems in other languages.
; /S runs either of them silently.

Unicode true
Target amd64-unicode ; the program is 64-bit: so is the installer, with 64-bit Program Files
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Somnarel"
!define PUBLISHER "Somnarel developers"

Name "Somnarel"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Somnarel"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation" ; an update goes where the last was
BrandingText "Somnarel ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Somnarel"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "Somnarel ${VERSION} Setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for systems in a language the installer does not speak.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

; The program's name in the Start menu and in the installed programs.
LangString DisplayName ${LANG_ENGLISH} "Somnarel"
LangString DisplayName ${LANG_SIMPCHINESE} "Somnarel 解梦词典"

Section
    SetShellVarContext all ; Program Files: the shortcut is every user's
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\$(DisplayName).lnk" "$INSTDIR\somnarel.exe" "" \
        "$INSTDIR\somnarel.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "$(DisplayName)"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\somnarel.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    ; The shortcut under either language's name, whichever the installer spoke.
    Delete "$SMPROGRAMS\Somnarel.lnk"
    Delete "$SMPROGRAMS\Somnarel 解梦词典.lnk"
    ; The installed files one by one, so that nothing else in the folder is lost.
    !include "${UNINSTALL_FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ; Windows runs the uninstaller from a copy in the temporary folder, which NSIS leaves to
    ; the next restart, folder first; removing the copy before its folder leaves nothing.
    Delete /REBOOTOK "$EXEPATH"
    RMDir /REBOOTOK "$EXEDIR"
SectionEnd
