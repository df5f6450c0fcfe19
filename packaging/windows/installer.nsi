; The Windows installer (Debian's nsis, makensis): the VST3 into the common VST3 folder, the stand-alone application
; and the renderer into Program Files, the factory presets into the common VST3 presets folder, and an uninstaller.
; scripts/windows-package.sh passes VERSION, STAGE (the staged files) and OUTFILE.
; A 64-bit installer: it runs where the plug-in can (and under wine64 without 32-bit support).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "x64.nsh"

Name "TALVEX VIVORAVI ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\TALVEX VIVORAVI"
RequestExecutionLevel admin
ShowInstDetails show

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEX VIVORAVI"
!define VST3_DIR "$COMMONFILES64\VST3\TALVEX VIVORAVI.vst3"
!define PRESET_DIR "$APPDATA\VST3 Presets\TALVEX\TALVEX VIVORAVI"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "TALVEX VIVORAVI needs 64-bit Windows."
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "TALVEX VIVORAVI"
    SetOutPath "${VST3_DIR}"
    File /r "${STAGE}\TALVEX VIVORAVI.vst3\*"
    SetOutPath "${PRESET_DIR}"
    File "${STAGE}\presets\*.vstpreset"
    SetOutPath "$INSTDIR"
    File "${STAGE}\TALVEX VIVORAVI.exe"
    File "${STAGE}\vivoravi-render.exe"
    File "${STAGE}\copyright.txt"
    File "${STAGE}\third-party.txt"
    SetOutPath "$INSTDIR\docs"
    File "${STAGE}\docs\*"
    SetOutPath "$INSTDIR\licenses"
    File "${STAGE}\licenses\*"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\TALVEX VIVORAVI.lnk" "$INSTDIR\TALVEX VIVORAVI.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "TALVEX VIVORAVI"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "TALVEX"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
SectionEnd

Section "Uninstall"
    RMDir /r "${VST3_DIR}"
    RMDir /r "${PRESET_DIR}"
    RMDir "$APPDATA\VST3 Presets\TALVEX"
    Delete "$SMPROGRAMS\TALVEX VIVORAVI.lnk"
    Delete "$INSTDIR\TALVEX VIVORAVI.exe"
    Delete "$INSTDIR\vivoravi-render.exe"
    RMDir /r "$INSTDIR\docs"
    RMDir /r "$INSTDIR\licenses"
    Delete "$INSTDIR\copyright.txt"
    Delete "$INSTDIR\third-party.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
