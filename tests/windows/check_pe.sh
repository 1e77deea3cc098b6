#!/bin/sh
# check_pe.sh OBJDUMP FORMAT FILE...
# Fails unless every file is a DLL of the given object format (pei-i386,
# pei-x86-64) that exports exactly `main`, undecorated, and imports only
# from DLLs that every Windows system has: a user installs one file per
# effect and nothing beside it.
objdump=$1
format=$2
shift 2
allowed=" KERNEL32.dll USER32.dll GDI32.dll SHELL32.dll msvcrt.dll "
status=0
for f in "$@"; do
    if ! out=$("$objdump" -p "$f" 2>&1); then
        echo "$f: $out" >&2
        status=1
        continue
    fi
    fail() {
        echo "$f: $*" >&2
        status=1
    }
    echo "$out" | grep -q "file format $format\$" || fail "not $format"
    echo "$out" | sed -n '/^Characteristics/,/^$/p' | grep -qx '[[:space:]]*DLL' || fail "not a DLL"
    exports=$(echo "$out" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | tr '\n' ' ')
    [ "$exports" = "main " ] || fail "exports: $exports"
    for dll in $(echo "$out" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
        case "$allowed" in
        *" $dll "*) ;;
        *) fail "imports from $dll" ;;
        esac
    done
done
[ $# -gt 0 ] && [ $status -eq 0 ] && echo "$# files: $format DLLs exporting only main, importing only system DLLs"
exit $status
