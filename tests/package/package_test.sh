#!/bin/bash
# The installed tree and the Debian package: every file in its place, nothing else, the icons at
# every size, the licence and the changelog, and the installed renderer drawing the installed
# examples as the build's own does; lintian's verdict on the package; the AppStream metadata.
#
#   package_test.sh install|deb|lintian|metainfo BUILD_DIR SOURCE_DIR VERSION PROGRAM...
set -u
mode=$1 build=$2 src=$3 version=$4
shift 4
programs=("$@")

fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zavrikon-$mode-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root

icon_sizes=(16 24 32 48 64 128 256)

# What the install puts under the prefix /usr, relative to the root.
expected() {
    local p f
    for p in "${programs[@]}"; do
        echo "usr/bin/$p"
        echo "usr/share/man/man1/$p.1.gz"
        [ "$p" = zavrikon ] && echo "usr/share/applications/zavrikon.desktop"
    done
    [[ " ${programs[*]} " == *" zavrikon "* ]] && echo "usr/share/metainfo/zavrikon.metainfo.xml"
    for s in "${icon_sizes[@]}"; do echo "usr/share/icons/hicolor/${s}x$s/apps/zavrikon.png"; done
    echo "usr/share/icons/hicolor/scalable/apps/zavrikon.svg"
    for f in README.md copyright changelog.Debian.gz; do echo "usr/share/doc/zavrikon/$f"; done
    for f in "$src"/examples/*; do echo "usr/share/doc/zavrikon/examples/${f##*/}"; done
}

# The files under the root, one a line, sorted.
files_under() { (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | sort; }

install_tree() {
    DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; fail "cmake --install failed"; exit 1; }
}

# Builds the package into the scratch folder, as `make deb` does: sets deb.
build_deb() {
    (cd "$scratch" && cpack -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake") \
        >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; exit 1; }
    arch=$(dpkg --print-architecture)
    deb=$scratch/out/zavrikon_${version}-1_$arch.deb
    [ -f "$deb" ] || { ls "$scratch/out" >&2; fail "no package $deb"; exit 1; }
}

# The AppStream metadata: valid, and telling of the package what the menu entry and the install
# tell. Its id is the entry's name, zavrikon, not a reversed domain name (the project has no
# domain of its own, and the entry keeps the name 1.0.0 installed it under): appstreamcli's one
# warning about that is lowered to a note, every other warning or error fails.
check_metainfo() {
    local info=$root/usr/share/metainfo/zavrikon.metainfo.xml entry=$root/usr/share/applications/zavrikon.desktop
    local out
    out=$(appstreamcli validate-tree --no-net --pedantic --override=cid-desktopapp-is-not-rdns=info "$root" 2>&1) ||
        fail "appstreamcli validate-tree refuses the metadata"
    echo "$out"
    grep -q 'zavrikon.metainfo.xml' <<<"$out" || fail "appstreamcli validate-tree did not see zavrikon.metainfo.xml"
    tag() { sed -n "s|^ *<$1[^>]*>\(.*\)</$1>\$|\1|p" "$info"; }
    [ "$(tag id)" = zavrikon ] || fail "metainfo id: $(tag id)"
    [ "$(tag launchable)" = zavrikon.desktop ] || fail "metainfo launchable: $(tag launchable)"
    [ "$(tag name)" = "$(sed -n 's/^Name=//p' "$entry")" ] || fail "metainfo name $(tag name) is not the entry's"
    [ "$(tag category | tr '\n' ';')" = "$(sed -n 's/^Categories=//p' "$entry")" ] ||
        fail "metainfo categories $(tag category | tr '\n' ' ')are not the entry's"
    [ "$(tag binary | sort)" = "$(printf '%s\n' "${programs[@]}" | sort)" ] ||
        fail "metainfo provides $(tag binary | tr '\n' ' '), not the programs installed"
    local project
    project=$(sed -n 's|^ *<project_license>\(.*\)</project_license>$|\1|p' "$info")
    [ "$project" = MIT ] || fail "metainfo project_license: $project"
    grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$info" ||
        fail "metainfo has no release $version"
}

case $mode in
install)
    install_tree
    ;;
metainfo)
    [[ " ${programs[*]} " == *" zavrikon "* ]] || { echo "metainfo: no window built, no metadata"; exit 0; }
    install_tree
    check_metainfo
    [ "$fails" = 0 ] && echo "metainfo: all good"
    [ "$fails" = 0 ]
    exit
    ;;
lintian)
    # Every tag lintian has on the package is printed; an error or a warning fails.
    build_deb
    out=$(lintian --display-info --pedantic "$deb" 2>&1)
    status=$?
    out=$(grep -vx 'running with root privileges is not recommended!' <<<"$out")
    echo "lintian on ${deb##*/}:"
    echo "${out:-(no tags)}"
    bad=$(grep -E '^[EW]: ' <<<"$out")
    [ -z "$bad" ] || fail "lintian reports errors or warnings:"$'\n'"$bad"
    [ "$status" = 0 ] || [ -n "$bad" ] || fail "lintian exited with $status"
    [ "$fails" = 0 ] && echo "lintian: all good"
    [ "$fails" = 0 ]
    exit
    ;;
deb)
    build_deb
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
    # The README's install lines name the package this build makes.
    named=$(grep -o 'zavrikon_[^ ]*\.deb' "$src/README.md" | sort -u)
    [ -n "$named" ] || fail "README.md names no package file"
    for n in $named; do
        [[ "$n" == "zavrikon_${version}-1_"*.deb ]] || fail "README.md names $n, not zavrikon_${version}-1_ARCH.deb"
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
    echo "usage: $0 install|deb|lintian|metainfo BUILD_DIR SOURCE_DIR VERSION PROGRAM..." >&2
    exit 2
    ;;
esac

# Every file in place, and nothing else.
expected | sort >"$scratch/expected"
files_under "$root" | diff -u "$scratch/expected" - >&2 || fail "the installed files are not the expected ones"

for p in "${programs[@]}"; do
    [ -x "$root/usr/bin/$p" ] || fail "usr/bin/$p is not executable"
    # The window's too, without a display.
    env -u DISPLAY "$root/usr/bin/$p" --version | grep -qx "$p $version" || fail "$p --version is not \"$p $version\""
done

# The menu entry validates and names the installed program and icon; a desktop hands it the file
# opened with it (%f), a study's CSV.
entry=$root/usr/share/applications/zavrikon.desktop
if [ -f "$entry" ]; then
    desktop-file-validate "$entry" >&2 || fail "desktop-file-validate refuses zavrikon.desktop"
    for kv in 'Exec=zavrikon %f' Icon=zavrikon StartupWMClass=zavrikon Type=Application 'MimeType=text/csv;'; do
        grep -Eqx "$kv" "$entry" || fail "zavrikon.desktop lacks $kv"
    done
fi

# The icons. Each the size its folder says, opaque RGB.
icons=$root/usr/share/icons/hicolor
for s in "${icon_sizes[@]}"; do
    got=$(identify -format '%m %wx%h %[channels]' "$icons/${s}x$s/apps/zavrikon.png" 2>&1)
    [ "$got" = "PNG ${s}x$s srgb" ] || fail "${s}x$s icon: $got"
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
# RMSE of two images as a share of full scale.
rmse() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\))/\1/'; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
# The larger ones are drawn smooth: more shades than the resource icon's 16 colours (its squares
# scaled up would have no others), and still that icon: both brought down to 16 pixels, they are
# near (0.05 to 0.10 of full scale; the icon shifted by two pixels, flipped or without its
# waveform is 0.19 to 0.30 away).
convert "$scratch/rc-icon.ppm" -filter box -resize 16x16 "$scratch/rc-16.png"
for s in 48 64 128 256; do
    png=$icons/${s}x$s/apps/zavrikon.png
    shades=$(identify -format '%k' "$png")
    [ "$shades" -gt 16 ] || fail "the ${s}x$s icon has $shades colours: not smoothed"
    convert "$png" -filter box -resize 16x16 "$scratch/down.png"
    d=$(rmse "$scratch/down.png" "$scratch/rc-16.png")
    below "$d" 0.14 || fail "the ${s}x$s icon is $d away from the resource script's icon (both at 16x16)"
done
# The small ones keep their straight lines on whole pixels: the frame all round in its one
# colour, the axes and the waveform in pure black and red.
for s in 16 24; do
    convert "$icons/${s}x$s/apps/zavrikon.png" -depth 8 txt:- | awk -v n="$s" -F'[,: ]+' '
        NR > 1 { c = tolower(substr($0, index($0, "#") + 1, 6))
                 if (($1 == 0 || $2 == 0 || $1 == n - 1 || $2 == n - 1) && c != "000080") ring++
                 black += c == "000000"; red += c == "ff0000" }
        END { if (ring || black < n || red < n / 2) { print ring + 0, black + 0, red + 0; exit 1 } }' >"$scratch/small" ||
        fail "the ${s}x$s icon is not crisp (frame pixels off colour, black pixels, red pixels: $(cat "$scratch/small"))"
done
# The SVG is the same shapes, a handful of them, drawn as the PNGs draw them.
svg=$icons/scalable/apps/zavrikon.svg
elements=$(grep -o '<[a-z][a-z]*' "$svg" | sort | uniq -c | tr -s ' ' | tr '\n' ';')
[ "$(grep -o '<[a-z][a-z]*' "$svg" | wc -l)" -le 12 ] || fail "the SVG icon has many elements: $elements"
grep -q '<rect' "$svg" && fail "the SVG icon is drawn with rectangles: $elements"
for s in 64 128 256; do
    rsvg-convert -w "$s" -h "$s" "$svg" -o "$scratch/svg.png" &&
        convert "$scratch/svg.png" -alpha off "$scratch/svg-rgb.png" || { fail "the SVG icon cannot be drawn"; break; }
    d=$(rmse "$icons/${s}x$s/apps/zavrikon.png" "$scratch/svg-rgb.png")
    below "$d" 0.01 || fail "the SVG icon drawn at ${s}x$s is $d away from the PNG"
done

# The licence: a machine-readable copyright file whose Expat (MIT) text is the LICENSE file's,
# and the changelog, compressed without a name or a time, its newest entry this version's.
doc=$root/usr/share/doc/zavrikon
copyright=$doc/copyright
if [ -f "$copyright" ]; then
    head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "the copyright file is not in the machine-readable format"
    grep -q '^Files: \*$' "$copyright" && grep -q '^License: Expat$' "$copyright" ||
        fail "the copyright file does not put every file under the Expat licence"
    holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
    grep -qx "Copyright: $holder" "$copyright" || fail "the copyright file does not name LICENSE's holder ($holder)"
    awk '/^License: Expat$/ { n++; next } n == 2 { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' "$copyright" \
        >"$scratch/licence"
    sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE" | diff -u - "$scratch/licence" >&2 ||
        fail "the copyright file's licence text is not LICENSE's"
fi
changelog=$doc/changelog.Debian.gz
if [ -f "$changelog" ]; then
    gzip -t "$changelog" || fail "changelog.Debian.gz is not gzip"
    header=$(od -A n -t x1 -j 3 -N 5 "$changelog" | tr -d ' ')
    [ "$header" = 0000000000 ] || fail "changelog.Debian.gz carries a name or a time ($header)"
    zcat "$changelog" >"$scratch/changelog"
    top=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1)
    [ "$top" = "$version-1" ] || fail "the changelog's newest entry is $top, not $version-1"
fi

# The manual pages read without a warning, each headed with this version.
for p in "${programs[@]}"; do
    page=$root/usr/share/man/man1/$p.1.gz
    warn=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warn" ] || fail "man --warnings on $p.1.gz: $warn"
    zcat "$page" | grep -q "^\.TH .* \"zavrikon $version\" " || fail "$p.1.gz is not headed \"zavrikon $version\""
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
