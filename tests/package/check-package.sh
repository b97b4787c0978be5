#!/usr/bin/env bash
# Checks a built .deb the way a user meets it: unpacked into a scratch root
# (dpkg-deb -x, no installation), then used from there.
#
#   check-package.sh layout | vst3 | clap | lv2 | render | man
#
# Environment:
#   MORVANE_PACKAGE     the .deb to check; without it the check is skipped
#                       (scripts/test's package stage builds one and sets it)
#   MORVANE_SCRATCH     a folder this check may wipe and unpack into
#   MORVANE_HOST_TESTS  the VST3 test host program (for vst3)
#   MORVANE_CLAP_HOST_TESTS  the CLAP test host program (for clap; its presence
#                       in the environment also tells layout to expect the CLAP)
#   MORVANE_LV2_URI     the plug-in's LV2 URI (for lv2)
#   MORVANE_VERSION     the version the package must carry (for layout)
# Exit status 77 means skipped.
set -euo pipefail

check=${1:?usage: check-package.sh layout|vst3|clap|lv2|render|man}

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
[[ -n "${MORVANE_PACKAGE:-}" ]] || skip "MORVANE_PACKAGE names no .deb (build one with cpack; scripts/test does)"
[[ -f "$MORVANE_PACKAGE" ]] || fail "no such package: $MORVANE_PACKAGE"

scratch=${MORVANE_SCRATCH:?MORVANE_SCRATCH is not set}
rm -rf "$scratch"
mkdir -p "$scratch"
root="$scratch/root"
dpkg-deb -x "$MORVANE_PACKAGE" "$root"
echo "unpacked $MORVANE_PACKAGE into $root"

arch_dir="$(uname -m)-linux"
vst3_bundle="$root/usr/lib/vst3/MorvaneEcho.vst3"
lv2_bundle="$root/usr/lib/lv2/MorvaneEcho.lv2"
clap_module="$root/usr/lib/clap/MorvaneEcho.clap"
render="$root/usr/bin/morvane-render"

# Little-endian integers for the WAV header written below.
bytes() { printf '%b' "$(printf '\\x%02x' "$@")"; }
le16() { bytes $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { bytes $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }

check_layout() {
    local expected=(
        "usr/lib/vst3/MorvaneEcho.vst3/Contents/$arch_dir/MorvaneEcho.so"
        "usr/lib/lv2/MorvaneEcho.lv2/manifest.ttl"
        "usr/bin/MorvaneEcho"
        "usr/bin/morvane-render"
        "usr/share/applications/morvane-echo.desktop"
        "usr/share/icons/hicolor/256x256/apps/morvane-echo.png"
        "usr/share/man/man1/MorvaneEcho.1.gz"
        "usr/share/man/man1/morvane-render.1.gz"
        "usr/share/doc/morvane-echo/copyright"
        "usr/share/doc/morvane-echo/changelog.Debian.gz"
    )
    [[ -z "${MORVANE_CLAP_HOST_TESTS:-}" ]] || expected+=("usr/lib/clap/MorvaneEcho.clap")
    local path
    for path in "${expected[@]}"; do
        [[ -f "$root/$path" ]] || fail "missing /$path"
    done

    # The LV2 module's name is JUCE's choice; the bundle holds exactly one.
    local lv2_modules
    lv2_modules=$(find "$lv2_bundle" -name '*.so' | wc -l)
    [[ $lv2_modules -eq 1 ]] || fail "the LV2 bundle holds $lv2_modules modules, not one"

    # Everything under /usr: a package owns nothing elsewhere.
    local outside
    outside=$(find "$root" -mindepth 1 -maxdepth 1 ! -name usr)
    [[ -z "$outside" ]] || fail "files outside /usr: $outside"

    # Programs run; plug-in modules are only loaded.
    for path in usr/bin/MorvaneEcho usr/bin/morvane-render; do
        [[ $(stat -c %a "$root/$path") == 755 ]] || fail "/$path is not mode 755"
    done
    while IFS= read -r path; do
        [[ $(stat -c %a "$path") == 644 ]] || fail "${path#"$root"} is not mode 644"
    done < <(find "$root/usr/lib" -name '*.so' -o -name '*.clap')

    # Stripped, and every library they need is on this system.
    local elf
    while IFS= read -r elf; do
        if readelf -S "$elf" | grep -qE '\.(symtab|debug_info)'; then
            fail "${elf#"$root"} is not stripped"
        fi
        if ldd "$elf" | grep -q "not found"; then
            fail "${elf#"$root"} needs a library that is missing: $(ldd "$elf" | grep 'not found')"
        fi
    done < <(find "$root" -type f \( -name '*.so' -o -name '*.clap' -o -perm -u+x \))

    # dpkg-shlibdeps worked the dependencies out from the binaries.
    local depends version
    depends=$(dpkg-deb -f "$MORVANE_PACKAGE" Depends)
    version=$(dpkg-deb -f "$MORVANE_PACKAGE" Version)
    echo "Depends: $depends"
    [[ "$depends" == *libc6* ]] || fail "Depends does not name libc6: '$depends'"
    [[ "$depends" == *libfreetype6* ]] || fail "Depends does not name the font library the editor draws with: '$depends'"
    # Not linked but opened by JUCE when a window opens: named by hand.
    [[ "$depends" == *libx11-6* ]] || fail "Depends does not name the X11 library the editor's window needs: '$depends'"
    if [[ -n "${MORVANE_VERSION:-}" ]]; then
        [[ "$version" == "$MORVANE_VERSION"-* ]] || fail "package version $version is not $MORVANE_VERSION-<revision>"
        zcat "$root/usr/share/doc/morvane-echo/changelog.Debian.gz" | head -n 1 | grep -qF "($version)" ||
            fail "the changelog's latest entry is not for $version"
    fi

    # A machine-readable copyright file whose every licence is spelt out.
    local copyright="$root/usr/share/doc/morvane-echo/copyright"
    head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "copyright is not in the machine-readable format"
    # A licence is spelt out where its License field has text below it (in a
    # Files paragraph or one of its own); every licence named needs that.
    local unexplained
    unexplained=$(awk '
        /^License: / { name = $2; field = 1; for (i = 2; i <= NF; ++i) if ($i != "or" && $i != "and") named[$i] = 1; next }
        field && /^ / { explained[name] = 1 }
        { field = 0 }
        END { for (n in named) if (!(n in explained)) print n }' "$copyright")
    [[ -z "$unexplained" ]] || fail "copyright names licences without their text: $unexplained"

    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$root/usr/share/applications/morvane-echo.desktop"
    fi
    grep -qx "Exec=MorvaneEcho" "$root/usr/share/applications/morvane-echo.desktop" || fail "desktop entry does not start /usr/bin/MorvaneEcho"

    # The icon's size is the one its folder promises (PNG: width, height at 16).
    local size
    size=$(od -An -tu1 -j16 -N8 "$root/usr/share/icons/hicolor/256x256/apps/morvane-echo.png" | tr -s ' ' | sed 's/^ //')
    [[ "$size" == "0 0 1 0 0 0 1 0" ]] || fail "the icon is not 256 x 256 pixels (header bytes: $size)"
    echo "layout: all present"
}

check_vst3() {
    [[ -x "${MORVANE_HOST_TESTS:-}" ]] || fail "MORVANE_HOST_TESTS is not the test host program"
    local filter='HostedMorvaneEcho.*'
    # The editor test needs a display; the rest hosts the processor only.
    [[ -n "${DISPLAY:-}" ]] || filter='HostedMorvaneEcho.*:-*Editor*'
    MORVANE_VST3_BUNDLE="$vst3_bundle" "$MORVANE_HOST_TESTS" --gtest_filter="$filter" --gtest_brief=1
}

check_clap() {
    [[ -x "${MORVANE_CLAP_HOST_TESTS:-}" ]] || skip "this build has no CLAP"
    local filter='*'
    # The editor test needs a display; the rest hosts the processor only.
    [[ -n "${DISPLAY:-}" ]] || filter='-ClapEditor.*'
    MORVANE_CLAP_MODULE="$clap_module" "$MORVANE_CLAP_HOST_TESTS" --gtest_filter="$filter" --gtest_brief=1
}

check_lv2() {
    command -v lv2info >/dev/null || skip "lv2info (lilv-utils) is not installed"
    local uri=${MORVANE_LV2_URI:?MORVANE_LV2_URI is not set} info
    # LV2_PATH replaces the default search path: only the unpacked bundle counts.
    info=$(LV2_PATH="$root/usr/lib/lv2" lv2info "$uri")
    grep -qE '^\s*Name:\s+MorvaneEcho$' <<<"$info" || fail "lv2info does not name MorvaneEcho: $info"
    grep -qE "^\s*Binary:\s+file://$lv2_bundle/[^/]+\.so$" <<<"$info" ||
        fail "lv2info does not load the unpacked bundle's module: $(grep Binary <<<"$info")"
    grep -qE '^\s*Port 0:' <<<"$info" || fail "lv2info lists no ports"
    echo "lv2: found $uri in $lv2_bundle"
}

check_render() {
    # A quarter second of 16-bit stereo noise at 48 kHz.
    local frames=12000 bytes=$((12000 * 4)) input="$scratch/noise.wav" output="$scratch/echo.wav"
    {
        printf 'RIFF'
        le32 $((36 + bytes))
        printf 'WAVEfmt '
        le32 16
        le16 1
        le16 2
        le32 48000
        le32 $((48000 * 4))
        le16 4
        le16 16
        printf 'data'
        le32 $bytes
        head -c $bytes /dev/urandom
    } >"$input"

    local out
    out=$("$render" "$input" "$output" --tail 0.5 --set mix=50 --set feedback=60)
    echo "$out"
    # Quarter second of input, half a second of tail.
    grep -qF "0.75 s, stereo, 48000 Hz, 32-bit float" <<<"$out" || fail "unexpected summary: $out"
    [[ $(stat -c %s "$output") -ge $((36000 * 8)) ]] || fail "$output is shorter than 0.75 s of stereo float"

    # Past the header: audible, finite, and within the output stage's hard limit.
    od -An -v -tf4 -j 4096 "$output" | awk '
        { for (i = 1; i <= NF; ++i) { v = $i + 0; if ($i ~ /nan|inf/) bad = 1; if (v < 0) v = -v; if (v > peak) peak = v } }
        END { printf "peak %.4f\n", peak; exit (bad || peak < 0.001 || peak > 1.2) ? 1 : 0 }' ||
        fail "the rendered audio is silent, not finite or beyond +-1.2"
}

check_man() {
    command -v man >/dev/null || skip "man (man-db) is not installed"
    local page text warnings
    for page in MorvaneEcho morvane-render; do
        local file="$root/usr/share/man/man1/$page.1.gz"
        text=$(LC_ALL=C MANWIDTH=80 man -l "$file" 2>/dev/null | col -b)
        warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null || true)
        [[ -z "$warnings" ]] || fail "$page.1: $warnings"
        grep -qE "^NAME" <<<"$text" || fail "$page.1 renders without a NAME section"
        grep -qE "^ +$page - " <<<"$text" || fail "$page.1's NAME line does not start with $page"
        echo "$page.1: $(wc -l <<<"$text") lines"
    done

    # Every option the tool's --help lists is in its man page.
    text=$(LC_ALL=C MANWIDTH=200 man -l "$root/usr/share/man/man1/morvane-render.1.gz" 2>/dev/null | col -b)
    local option missing=()
    for option in $("$render" --help | grep -oE -- '(^| )--?[a-z][a-z-]*' | tr -d ' ' | sort -u); do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" || missing+=("$option")
    done
    [[ ${#missing[@]} -eq 0 ]] || fail "morvane-render.1 does not document: ${missing[*]}"
    echo "morvane-render.1 documents every option of --help"
}

case "$check" in
layout | vst3 | clap | lv2 | render | man) "check_$check" ;;
*) fail "unknown check '$check'" ;;
esac
