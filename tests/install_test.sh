#!/usr/bin/env bash
# Installs the built program with `cmake --install` and from its Debian package, each into
# a temporary folder, checks the layout and the desktop files, and runs the installed
# program through its bin link: it must find its dictionary. The release is the same
# everywhere: the program's --version, the AppStream metadata's newest release (with its
# notes) and the package's version.
# usage: install_test.sh BUILD_DIR XWIN VERSION   (inside xvfb-run)
set -u
build=$1 xwin=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/log"
source "$(dirname "$0")/xtest.sh"
export QT_QPA_PLATFORM=xcb

laid_out() { # laid_out ROOT: the files of an installation below ROOT/usr
    local usr=$1/usr
    check "$usr: program" test -x "$usr/lib/somnarel/somnarel"
    check "$usr: dictionary beside it" test -s "$usr/lib/somnarel/data/somra.dat"
    check "$usr: relative bin link" test "$(readlink "$usr/bin/somnarel")" = ../lib/somnarel/somnarel
    for icon in 32x32/apps/org.somnarel.Somnarel.png 48x48/apps/org.somnarel.Somnarel.png \
        256x256/apps/org.somnarel.Somnarel.png scalable/apps/org.somnarel.Somnarel.svg; do
        check "$usr: icon $icon" test -s "$usr/share/icons/hicolor/$icon"
    done
    check "$usr: desktop entry is valid" \
        desktop-file-validate "$usr/share/applications/org.somnarel.Somnarel.desktop"
    local metainfo=$usr/share/metainfo/org.somnarel.Somnarel.metainfo.xml
    check "$usr: AppStream metadata is valid" appstreamcli validate --no-net "$metainfo"
    local releases
    releases=$(appstreamcli metainfo-to-news --format=yaml "$metainfo" - 2>>"$log")
    check "$usr: AppStream's newest release is $version, with its notes" \
        test "$(sed -n '2p;4p' <<<"$releases")" = "Version: $version"$'\n'"Description: |-"
    check "$usr: the program says it is $version" \
        test "$("$usr/bin/somnarel" --version 2>>"$log")" = "somnarel $version"
    local before
    before=$(cd "$usr/lib/somnarel" && find . -type f -exec sha256sum {} + | sort)
    opens_dictionary "$usr/bin/somnarel"
    check "$usr: the program's folder is unchanged" \
        test "$before" = "$(cd "$usr/lib/somnarel" && find . -type f -exec sha256sum {} + | sort)"
}

# 1. cmake --install
DESTDIR="$work/installed" cmake --install "$build" --prefix /usr >>"$log" 2>&1
laid_out "$work/installed"

# 2. The Debian package
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package") >>"$log" 2>&1
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -n 1)
check "a .deb is made" test -n "$deb"
if [ -n "$deb" ]; then
    check "the package's version is $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends" >>"$log"
    for wanted in libqt6widgets6 libsqlite3-0 "fonts-wqy-microhei | fonts-noto-cjk" xdg-utils; do
        check "the package depends on $wanted" grep -qF "$wanted" <<<"$depends"
    done
    # Jet files are read by the program's own code: neither libmdb nor GLib comes along.
    for unwanted in libmdb libglib; do
        check "the package does not depend on $unwanted" \
            bash -c '! grep -qF "$1" <<<"$2"' - "$unwanted" "$depends"
    done
    check "the program links no libmdb" bash -c '! ldd "$1" | grep -q libmdb' - "$build/somnarel"
    dpkg-deb -x "$deb" "$work/unpacked"
    laid_out "$work/unpacked"
fi

summary
