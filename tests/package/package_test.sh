#!/bin/bash
# The installed tree and the Debian package: every file in its place, nothing else, and the
# installed renderer drawing the installed examples as the build's own does.
#
#   package_test.sh install|deb BUILD_DIR SOURCE_DIR VERSION PROGRAM...
set -u
mode=$1 build=$2 src=$3 version=$4
shift 4
programs=("$@")

fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zavrikon-$mode-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root

# What the install puts under the prefix /usr, relative to the root.
expected() {
    local p f
    for p in "${programs[@]}"; do
        echo "usr/bin/$p"
        echo "usr/share/man/man1/$p.1.gz"
        [ "$p" = zavrikon ] && echo "usr/share/applications/zavrikon.desktop"
    done
    for s in 32 64 128; do echo "usr/share/icons/hicolor/${s}x$s/apps/zavrikon.png"; done
    echo "usr/share/icons/hicolor/scalable/apps/zavrikon.svg"
    echo "usr/share/doc/zavrikon/README.md"
    for f in "$src"/examples/*; do echo "usr/share/doc/zavrikon/examples/${f##*/}"; done
}

# The files under the root, one a line, sorted.
files_under() { (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | sort; }

case $mode in
install)
    DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; fail "cmake --install failed"; exit 1; }
    ;;
deb)
    (cd "$scratch" && cpack -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake") \
        >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; exit 1; }
    arch=$(dpkg --print-architecture)
    deb=$scratch/out/zavrikon_${version}-1_$arch.deb
    [ -f "$deb" ] || { ls "$scratch/out" >&2; fail "no package $deb"; exit 1; }

    info=$(dpkg-deb -I "$deb") || fail "dpkg-deb -I failed"
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = zavrikon ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version), not $version-1"
    [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
    [[ "$(field Maintainer)" =~ ^.+\ \<.+@.+\>$ ]] || fail "Maintainer: $(field Maintainer)"
    [ "$(field Section)" = science ] || fail "Section: $(field Section)"
    grep -q '^ Description: viewer for the results of harmonic power-flow studies$' <<<"$info" ||
        fail "no Description line in dpkg-deb -I"
    # The face read at run time, and the package of every library the programs link, as
    # dpkg-shlibdeps names them.
    depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')
    needed=(fonts-dejavu-core libfreetype6 libfontconfig1)
    for p in "${programs[@]}"; do
        for so in $(objdump -p "$build/$p" | awk '$1 == "NEEDED" { print $2 }'); do
            lib=$(ldconfig -p | awk -v so="$so" '$1 == so { print $NF; exit }')
            [ -n "$lib" ] || { fail "$p needs $so, which ldconfig does not know"; continue; }
            owner=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -1 | cut -d: -f1)
            [ -n "$owner" ] && needed+=("$owner")
        done
    done
    for d in $(printf '%s\n' "${needed[@]}" | sort -u); do
        grep -qxF "$d" <<<"$depends" || fail "Depends lacks $d: $(field Depends)"
    done

    # The listing names the same files the unpacked tree holds, all under /usr.
    dpkg-deb -c "$deb" >"$scratch/listing" || fail "dpkg-deb -c failed"
    awk '$1 !~ /^d/ { print $6 }' "$scratch/listing" | sed 's|^\./||' | sort >"$scratch/listed"
    outside=$(grep -v '^usr/' "$scratch/listed")
    [ -z "$outside" ] || fail "files outside /usr: $outside"
    dpkg-deb -x "$deb" "$root" || { fail "dpkg-deb -x failed"; exit 1; }
    files_under "$root" | diff -u "$scratch/listed" - >&2 || fail "dpkg-deb -c and the unpacked tree differ"
    for p in "${programs[@]}"; do
        file -b "$root/usr/bin/$p" | grep -q 'not stripped' && fail "usr/bin/$p is not stripped"
    done
    ;;
*)
    echo "usage: $0 install|deb BUILD_DIR SOURCE_DIR VERSION PROGRAM..." >&2
    exit 2
    ;;
esac

# Every file in place, and nothing else.
expected | sort >"$scratch/expected"
files_under "$root" | diff -u "$scratch/expected" - >&2 || fail "the installed files are not the expected ones"

for p in "${programs[@]}"; do
    [ -x "$root/usr/bin/$p" ] || fail "usr/bin/$p is not executable"
    [ "$p" = zavrikon ] && continue
    "$root/usr/bin/$p" --version | grep -qx "$p $version" || fail "$p --version is not \"$p $version\""
done

# The menu entry validates and names the installed program and icon.
entry=$root/usr/share/applications/zavrikon.desktop
if [ -f "$entry" ]; then
    desktop-file-validate "$entry" >&2 || fail "desktop-file-validate refuses zavrikon.desktop"
    for kv in Exec=zavrikon Icon=zavrikon StartupWMClass=zavrikon Type=Application; do
        grep -qx "$kv" "$entry" || fail "zavrikon.desktop lacks $kv"
    done
fi

# The icons: the size each folder says, and the large ones the small one's pixels scaled up
# without smoothing.
icons=$root/usr/share/icons/hicolor
for s in 32 64 128; do
    got=$(identify -format '%m %wx%h' "$icons/${s}x$s/apps/zavrikon.png" 2>&1)
    [ "$got" = "PNG ${s}x$s" ] || fail "${s}x$s icon: $got"
done
# The 32x32 one is the resource script's icon, pixel for pixel (one hex digit a pixel, an index
# into the 16 standard colours).
awk 'BEGIN {
        split("0 0 0|128 0 0|0 128 0|128 128 0|0 0 128|128 0 128|0 128 128|128 128 128|" \
              "192 192 192|255 0 0|0 255 0|255 255 0|0 0 255|255 0 255|0 255 255|255 255 255", rgb, "|")
     }
     /^ZAVRIK ICON/ { on = 1; print "P3 32 32 255"; next }
     on && /^END/ { exit }
     on && /"/ { gsub(/[" ]/, ""); for (i = 1; i <= length($0); i++) print rgb[index("0123456789ABCDEF", substr($0, i, 1))] }' \
    "$src/res/zavrikon.rc" >"$scratch/rc-icon.ppm"
ae=$(compare -metric AE "$icons/32x32/apps/zavrikon.png" "$scratch/rc-icon.ppm" null: 2>&1)
[ "$ae" = 0 ] || fail "the 32x32 icon is not the resource script's ZAVRIK icon ($ae pixels differ)"
for s in 64 128; do
    convert "$icons/32x32/apps/zavrikon.png" -sample "${s}x$s" "$scratch/sampled.png"
    ae=$(compare -metric AE "$icons/${s}x$s/apps/zavrikon.png" "$scratch/sampled.png" null: 2>&1)
    [ "$ae" = 0 ] || fail "the ${s}x$s icon is not the 32x32 one scaled up ($ae pixels differ)"
done
rsvg-convert -w 32 -h 32 "$icons/scalable/apps/zavrikon.svg" -o "$scratch/svg.png" &&
    convert "$scratch/svg.png" -alpha off "$scratch/svg-rgb.png" || fail "the SVG icon cannot be drawn"
ae=$(compare -metric AE "$icons/32x32/apps/zavrikon.png" "$scratch/svg-rgb.png" null: 2>&1)
[ "$ae" = 0 ] || fail "the SVG icon drawn at 32x32 is not the PNG ($ae pixels differ)"

# The manual pages read without a warning.
for p in "${programs[@]}"; do
    warn=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$p.1.gz" 2>&1 >/dev/null)
    [ -z "$warn" ] || fail "man --warnings on $p.1.gz: $warn"
done

# The installed renderer draws the installed examples, byte for byte as the build's renderer does.
ex=$root/usr/share/doc/zavrikon/examples
while read -r kind file plots; do
    # shellcheck disable=SC2086
    "$root/usr/bin/zavrikon-render" --kind "$kind" "$ex/$file" $plots --export "$scratch/installed.bmp" ||
        { fail "the installed renderer failed on $file"; continue; }
    # shellcheck disable=SC2086
    "$build/zavrikon-render" --kind "$kind" "$src/examples/$file" $plots --export "$scratch/built.bmp" ||
        { fail "the build's renderer failed on $file"; continue; }
    [ "$(stat -c %s "$scratch/installed.bmp")" = 123318 ] || fail "$file: the bitmap is not 123318 bytes"
    cmp -s "$scratch/installed.bmp" "$scratch/built.bmp" || fail "$file: the installed renderer draws another chart"
done <<'EOF'
vsoln feeder_f2_vsoln.csv --plot 3:v --plot 4:v --plot 3:i
isoln feeder_f2_isoln.csv --plot 2,3 --plot 2,4
zsoln feeder_f2_zsoln.csv --plot 3,3 --plot 4,4
EOF

[ "$fails" = 0 ] && echo "$mode: all good"
[ "$fails" = 0 ]
