; SPDX-License-Identifier: MIT
; The Windows installer: the program in Program Files\vgaflow, the screen
; saver in System32 where the screen saver settings list it, a Start-menu
; entry, and an uninstaller in Add/Remove Programs. /S installs and
; uninstalls silently. makensis is given VERSION, PROGRAM, SCREEN_SAVER and
; OUTPUT on its command line.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

Name "vgaflow"
OutFile "${OUTPUT}"
InstallDir "$PROGRAMFILES64\vgaflow"
RequestExecutionLevel admin
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vgaflow"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "vgaflow"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "/oname=vgaflow.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetOutPath "$SYSDIR"
  File "/oname=vgaflow.scr" "${SCREEN_SAVER}"
  CreateShortCut "$SMPROGRAMS\vgaflow.lnk" "$INSTDIR\vgaflow.exe" "" "$INSTDIR\vgaflow.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "vgaflow"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vgaflow.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  Delete "$SYSDIR\vgaflow.scr"
  Delete "$SMPROGRAMS\vgaflow.lnk"
  Delete "$INSTDIR\vgaflow.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
