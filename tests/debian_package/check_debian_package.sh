#!/bin/sh
# Makes the Debian package with cpack and checks what a user gets: the file
# name, exactly the files the package is to hold, its library dependencies,
# no error from lintian; then installs it with apt-get, runs the installed
# `kesfx demo` and FFmpeg's frei0r filter with no environment at all (so the
# plug-ins and the module are found where kesfx and FFmpeg look by
# themselves), removes it, and checks that dpkg and apt know the system as
# they knew it before. Skipped (77) with the reason where it cannot run.
# Usage: check_debian_package.sh BUILD_DIR NAME VERSION "PLUGIN..." "MODULE..." MANUAL
set -u
build=$1 name=$2 version=$3 plugins=$4 modules=$5 manual=$6

skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing a package takes root"
for tool in apt-get dpkg-shlibdeps file lintian ffmpeg; do
    command -v $tool >/dev/null || skip "no $tool (scripts/install-deps.sh installs it)"
done
dpkg-query -W -f '${Status}' "$name" 2>/dev/null | grep -q 'installed$' &&
    skip "$name is installed on this machine; the test would replace it"

dir=$(mktemp -d "${TMPDIR:-/tmp}/kes-deb.XXXXXX")
installed=""
cleanup() {
    [ -z "$installed" ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$name" >/dev/null 2>&1
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
status=0
fail() {
    echo "FAILED: $*" >&2
    status=1
}

# The package, as scripts/package.sh makes it.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$dir" >"$dir/cpack.log" 2>&1 ||
    { cat "$dir/cpack.log"; fail "cpack failed"; exit 1; }
deb="$dir/${name}_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$dir"; fail "no $(basename "$deb")"; exit 1; }

# Exactly these files: kesfx, its plug-ins where it looks (../lib/kesfx),
# the frei0r modules in the folder FFmpeg, MLT and GStreamer search, the
# man page, bash completion, and the manual, copyright and changelog.
doc=usr/share/doc/$name
expected="usr/bin/kesfx
usr/share/man/man1/kesfx.1.gz
usr/share/bash-completion/completions/kesfx
$doc/copyright
$doc/changelog.gz"
[ -z "$manual" ] || expected="$expected
$doc/$manual"
for p in $plugins; do
    expected="$expected
usr/lib/kesfx/$p.so"
done
for m in $modules; do
    expected="$expected
usr/lib/frei0r-1/$m.so"
done
echo "$expected" | sort >"$dir/expected"
dpkg-deb --fsys-tarfile "$deb" | tar tf - | grep -v '/$' | sed 's|^\./||' | sort >"$dir/held"
diff "$dir/expected" "$dir/held" || fail "the package holds other files than these (<) and only these (>)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libavformat libavcodec libswscale libavutil; do
    case "$depends" in
    *"$lib"*) ;;
    *) fail "Depends does not name $lib: $depends" ;;
    esac
done

# lintian: warnings are shown, errors fail.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

# The files must be the package's alone: one installed by hand where the
# package puts it would be taken over and then removed with the package.
for f in $expected; do
    [ ! -e "/$f" ] || skip "/$f is on this machine but in no package; the test would remove it"
done

# Installed with apt-get, as a user installs it. It brings nothing else (its
# libraries are the ones it was built against, here already), and once it is
# removed dpkg and apt must know the system as before.
others=$(apt-get install -s --no-install-recommends "$deb" 2>&1 | sed -n 's/^Inst \([^ ]*\).*/\1/p' |
    grep -vx "$name" | tr '\n' ' ')
[ -z "$others" ] || { fail "installing the package would also install: $others"; exit 1; }
state() {
    dpkg-query -W -f '${binary:Package} ${Version} ${db:Status-Abbrev}\n'
    apt-mark showauto
}
state >"$dir/before"
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" \
    >"$dir/apt.log" 2>&1 || { cat "$dir/apt.log"; fail "apt-get install failed"; exit 1; }

# No environment at all: no KESFX_PLUGIN_DIR, FREI0R_PATH, HOME or PATH.
[ "$(command -v kesfx)" = /usr/bin/kesfx ] || fail "kesfx on PATH is $(command -v kesfx)"
env -i /usr/bin/kesfx demo "$dir/demo" >"$dir/demo.log" 2>&1 || { cat "$dir/demo.log"; fail "kesfx demo failed"; }
[ -s "$dir/demo/contact-sheet.png" ] || fail "kesfx demo made no contact sheet: $(ls "$dir/demo" | tr '\n' ' ')"

cd "$dir" || exit 1
ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 5 -pix_fmt rgba -c:v png clip.mov || exit 1
if env -i /usr/bin/ffmpeg -v error -i clip.mov -vf frei0r=kesgrain:0.04 -c:v png filtered.mov; then
    /usr/bin/kesfx render KesGrain clip.mov rendered.mov --set Amound=4 --quiet || fail "kesfx render failed"
    # The frames' checksums alone (the files' time bases differ).
    for f in filtered rendered; do
        ffmpeg -v error -i $f.mov -map 0:v -pix_fmt rgba -f framemd5 - | grep -v '^#' | cut -d, -f6 >$f.md5
    done
    [ -s rendered.md5 ] && cmp -s filtered.md5 rendered.md5 ||
        fail "frei0r=kesgrain in FFmpeg differs from kesfx render KesGrain"
else
    fail "FFmpeg did not find the frei0r module kesgrain by itself"
fi
cd / || exit 1

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$name" >"$dir/apt.log" 2>&1 ||
    { cat "$dir/apt.log"; fail "apt-get purge failed"; }
installed=""
state >"$dir/after"
diff "$dir/before" "$dir/after" || fail "the system's packages differ from before the install"
for f in $expected; do
    [ ! -e "/$f" ] || fail "/$f is left after the package was removed"
done
for d in usr/lib/kesfx "$doc"; do
    [ ! -e "/$d" ] || fail "/$d is left after the package was removed"
done

[ $status -eq 0 ] && echo "$(basename "$deb"): made, lintian-clean, installed, kesfx demo and FFmpeg's frei0r filter run, removed"
exit $status
