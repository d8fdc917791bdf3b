#!/bin/sh
# Fails when the Windows program $2 imports a DLL that is not part of
# Windows itself, as listed by the cross objdump $1: pare.exe is copied
# alone onto a machine, with nothing installed beside it.
set -eu
objdump=$1
exe=$2
dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || { echo "no imports found in $exe" >&2; exit 1; }
status=0
for dll in $dlls; do
  case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | msvcrt.dll | advapi32.dll | ntdll.dll | user32.dll | shell32.dll) ;;
    *) echo "$exe imports $dll, which Windows does not ship" >&2; status=1 ;;
  esac
done
exit $status
