#!/bin/sh
# check_package.sh PACKAGE_DIR OBJDUMP DELIVERABLE...
# The package folder holds the 32-bit plug-ins and the manual, and nothing
# else; the zip holds the same; the manual renders and describes every
# plug-in of the package.
set -u
dir=$1
objdump=$2
shift 2
folder="$dir/KesTools AE"
pdf="$folder/KesTools AE.pdf"
status=0
fail() {
    echo "$*" >&2
    status=1
}

expected="KesTools AE.pdf"
for d in "$@"; do
    expected="$expected
$d.AEX"
    "$objdump" -f "$folder/$d.AEX" 2>/dev/null | grep -q 'file format pei-i386$' ||
        fail "$d.AEX: missing or not a 32-bit Windows file"
done
expected=$(echo "$expected" | sort)
[ "$(ls "$folder" | sort)" = "$expected" ] || fail "folder holds: $(ls "$folder" | tr '\n' ',')"
zipped=$(cd "$dir" && cmake -E tar tf "KesTools AE.zip" | sed -n 's|^KesTools AE/||p' | grep . | sort)
[ "$zipped" = "$expected" ] || fail "zip holds: $(echo "$zipped" | tr '\n' ',')"

pages=$(mktemp -d)
trap 'rm -rf "$pages"' EXIT
pdftoppm -r 20 -png "$pdf" "$pages/page" || fail "pdftoppm cannot render the manual"
[ "$(ls "$pages" | wc -l)" -ge 2 ] || fail "the manual has fewer than 2 pages"
text=$(pdftotext "$pdf" - | tr '\n' ' ') || fail "pdftotext cannot read the manual"
for d in "$@"; do
    # The file name is printed in the part generated from the plug-in.
    case "$text" in
    *"file $d.AEX"*) ;;
    *) fail "the manual does not describe $d" ;;
    esac
done
[ $status -eq 0 ] && echo "package: $# plug-ins and the manual ($(ls "$pages" | wc -l) pages)"
exit $status
