; Ventoria's installer for 64-bit Windows (makensis, Debian's NSIS with its amd64 stubs).
; The CMake target "installatore" gives the defines:
;   VERSION    the program's version (1.0.2024)
;   PROGRAMS   the folder of Ventoria.exe, aggiorna_brezzolo.exe, wget119.exe and wget.exe
;   RESOURCES  the program folder's files (pictures, region table, ...)
;   VOICES     the voice set (temp/, cielo/, ...); its citta.wav is installed only with CITY
;   CITY       (optional) the city the voice set's citta.wav names
;   OUTFILE    the installer to write
; The program runs only from C:\KARVEL_Soft\Ventoria: there is no folder to choose.
; Silent: Setup.exe /S. The uninstaller Disinstalla.exe keeps the settings and the work of the
; installation (Opzioni.ini, installazione.ini, errori.log, storico.json, citta.wav) unless its
; box "Cancella anche impostazioni e dati" is ticked or it is given /TUTTO (also with /S).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ventoria"

Name "Ventoria ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "C:\KARVEL_Soft\Ventoria"
BrandingText "Ventoria ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

Page instfiles
UninstPage components
UninstPage instfiles
ComponentText "Disinstalla Ventoria da C:\KARVEL_Soft\Ventoria." "" "Da cancellare:"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Ventoria"
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}/Ventoria.exe"
  File "${PROGRAMS}/aggiorna_brezzolo.exe"
  File "${PROGRAMS}/wget119.exe"
  File "${PROGRAMS}/wget.exe"
  ; The city clip's programs and espeak-ng's Italian data: the program records citta.wav with them
  ; when the city is chosen.
  File "${PROGRAMS}/espeak-ng.exe"
  File "${PROGRAMS}/sox.exe"
  File /r "${PROGRAMS}/espeak-ng-data"
  File /r "${RESOURCES}/*"
  ; The voice set. citta.wav names the installation's city: with no city known at build time
  ; the installation has none until it is recorded for the city chosen at the first start.
  File /r /x citta.wav "${VOICES}/*"
!ifdef CITY
  File "${VOICES}/citta.wav"
!endif
  WriteUninstaller "$INSTDIR\Disinstalla.exe"

  CreateDirectory "$SMPROGRAMS\Ventoria"
  CreateShortcut "$SMPROGRAMS\Ventoria\Ventoria.lnk" "$INSTDIR\Ventoria.exe" "" "$INSTDIR\Ventoria.exe" 0
  CreateShortcut "$SMPROGRAMS\Ventoria\Disinstalla Ventoria.lnk" "$INSTDIR\Disinstalla.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Ventoria"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "KARVEL Soft"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Ventoria.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Disinstalla.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Disinstalla.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; --- the uninstaller ---------------------------------------------------------------------------

Section "-un.Ventoria"
  ; Everything in the folder goes, but for the installation's settings and work (the next section).
  FindFirst $0 $1 "$INSTDIR\*"
  ${DoWhile} $1 != ""
    ${If} $1 != "."
    ${AndIf} $1 != ".."
      ${If} ${FileExists} "$INSTDIR\$1\*"
        RMDir /r "$INSTDIR\$1"
      ${ElseIf} $1 != "Opzioni.ini"
      ${AndIf} $1 != "installazione.ini"
      ${AndIf} $1 != "errori.log"
      ${AndIf} $1 != "storico.json"
      ${AndIf} $1 != "citta.wav"
        Delete "$INSTDIR\$1"
      ${EndIf}
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0

  Delete "$SMPROGRAMS\Ventoria\Ventoria.lnk"
  Delete "$SMPROGRAMS\Ventoria\Disinstalla Ventoria.lnk"
  RMDir "$SMPROGRAMS\Ventoria"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Impostazioni e dati (Opzioni.ini, installazione.ini, errori.log, storico.json, citta.wav)" SecDati
  Delete "$INSTDIR\Opzioni.ini"
  Delete "$INSTDIR\installazione.ini"
  Delete "$INSTDIR\errori.log"
  Delete "$INSTDIR\storico.json"
  Delete "$INSTDIR\citta.wav"
SectionEnd

Section "-un.Fine"
  ; Only empty folders go.
  RMDir "$INSTDIR"
  RMDir "C:\KARVEL_Soft"
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/TUTTO" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecDati} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
