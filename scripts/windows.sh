#!/usr/bin/env bash
# Builds Somnarel for 64-bit Windows on Debian 12 and packs it as
# build-windows/somnarel-<version>-windows-x64.zip; with "test", then runs the zip's program
# and the cross-built QtTest suites under Wine on Xvfb.
#
# Qt (Core, Gui, Widgets, Test, the Windows platform plugin and the Windows style) is
# cross-built from Debian's own qt6-base source package, of the same version as the Linux
# build's, with Debian's host tools; SQLite from Debian's sqlite3 source package. Both are
# kept in a cache folder (SOMNAREL_WINDOWS_CACHE, by default
# ${XDG_CACHE_HOME:-~/.cache}/somnarel-windows), so they are built once per machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${SOMNAREL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/somnarel-windows}
build="$root/build-windows"
jobs=${SOMNAREL_WINDOWS_JOBS:-$(nproc)}
triplet=x86_64-w64-mingw32
# shellcheck source=packages.sh
source "$root/scripts/packages.sh"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

log() { printf '\n== %s\n' "$*"; }

# Installs the Debian packages that are missing; `apt-get source` needs deb-src lines.
install_packages() {
    local packages=(build-essential cmake ninja-build pkg-config perl tcl dpkg-dev xz-utils zip
                    unzip qt6-base-dev qt6-base-dev-tools libsqlite3-dev mdbtools-dev
                    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 icoutils)
    [ "${1:-}" = test ] && packages+=(wine64 fonts-wine fonts-wqy-microhei xvfb xauth imagemagick)
    install_missing "${packages[@]}"
    if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
        echo "Adding deb-src lines for Debian's suites, for its source packages"
        local sources=/etc/apt/sources.list.d/debian.sources list=/etc/apt/sources.list
        if [ -f "$sources" ]; then
            sed -e 's/^Types: deb$/Types: deb-src/' "$sources" |
                "${sudo[@]}" tee /etc/apt/sources.list.d/somnarel-deb-src.sources >/dev/null
        fi
        if [ -f "$list" ]; then
            sed -n -e 's/^deb /deb-src /p' "$list" |
                "${sudo[@]}" tee /etc/apt/sources.list.d/somnarel-deb-src.list >/dev/null
        fi
        "${sudo[@]}" apt-get update
    fi
}

# The version of a source package that matches the installed binary package.
installed_version() { dpkg-query -W -f='${Version}' "$1"; }

# Unpacks Debian's source package `$1` at `$2` (with Debian's patches) into $cache/src.
fetch_source() {
    local package=$1 version=$2
    mkdir -p "$cache/src"
    (cd "$cache/src" && apt-get source --download-only "$package=$version" >/dev/null)
    local dsc
    dsc=$(ls "$cache/src/${package}_${version#*:}.dsc")
    local dir="$cache/src/$package-${version#*:}"
    rm -rf "$dir"
    dpkg-source --no-check -x "$dsc" "$dir" >/dev/null
    echo "$dir"
}

# The versions to cross-build: those of the Linux build's packages, once installed.
read_versions() {
    qt_version=$(installed_version qt6-base-dev)
    qt_prefix="$cache/qt-${qt_version%%-*}"
    sqlite_version=$(installed_version libsqlite3-dev)
    sqlite_prefix="$cache/sqlite-${sqlite_version%%-*}"
}

build_qt() {
    [ -f "$qt_prefix/.complete" ] && return
    log "Cross-building Qt $qt_version for Windows into $qt_prefix (once per machine)"
    local source
    source=$(fetch_source qt6-base "$qt_version")
    mkdir -p "$cache"
    cp "$root/packaging/windows/toolchain.cmake" "$cache/toolchain.cmake"
    rm -rf "$cache/build-qt" "$qt_prefix"
    # Only what the program and its tests use: no SQL, network, D-Bus, printing, XML or
    # OpenGL. Debian's source package leaves out the Wintab headers, so no tablet events
    # nor the Direct2D plugin that needs them; Qt builds the DirectWrite 3 font database
    # only with Direct2D, so that is off too (the default GDI font database and the
    # DirectWrite font engine stay).
    nice -n 19 cmake -S "$source" -B "$cache/build-qt" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$cache/toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DINPUT_opengl=no \
        -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
        -DFEATURE_tabletevent=OFF \
        -DFEATURE_freetype=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
        -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_androiddeployqt=OFF
    nice -n 19 cmake --build "$cache/build-qt" --parallel "$jobs"
    cmake --install "$cache/build-qt" >/dev/null
    rm -rf "$cache/build-qt" "$source"
    touch "$qt_prefix/.complete"
}



# SQLite as a static library: the amalgamation is generated on this machine (it needs
# tclsh), then compiled for Windows with the options Debian builds its own library with.
build_sqlite() {
    [ -f "$sqlite_prefix/.complete" ] && return
    log "Cross-building SQLite $sqlite_version for Windows into $sqlite_prefix"
    local source
    source=$(fetch_source sqlite3 "$sqlite_version")
    mkdir -p "$source/amalgamation"
    (cd "$source/amalgamation" && nice -n 19 ../configure --disable-tcl >/dev/null &&
        nice -n 19 make sqlite3.c >/dev/null)
    rm -rf "$sqlite_prefix"
    mkdir -p "$sqlite_prefix/include" "$sqlite_prefix/lib"
    local options
    options=$(sed -n '/^export CFLAGS += /,/[^\\]$/p' "$source/debian/rules" |
              grep -o -- '-DSQLITE_[A-Z0-9_]*\(=[0-9]*\)\?')
    # shellcheck disable=SC2086
    nice -n 19 "$triplet-gcc-posix" -O2 $options -c "$source/amalgamation/sqlite3.c" \
        -o "$sqlite_prefix/lib/sqlite3.o"
    "$triplet-ar" rcs "$sqlite_prefix/lib/libsqlite3.a" "$sqlite_prefix/lib/sqlite3.o"
    rm "$sqlite_prefix/lib/sqlite3.o"
    cp "$source/amalgamation/sqlite3.h" "$source/amalgamation/sqlite3ext.h" \
        "$sqlite_prefix/include/"
    rm -rf "$source"
    touch "$sqlite_prefix/.complete"
}

# The program (and with "test" its QtTest suites and winprobe), cross-built in
# build-windows/program; the dictionary is written by a mkdict built for this machine.
build_program() {
    local testing=$1
    log "Building Somnarel for Windows in $build/program"
    cmake -S "$root" -B "$build/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        >/dev/null
    cmake --build "$build/host" --target mkdict
    cmake -S "$root" -B "$build/program" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING="$testing" \
        -DSQLite3_INCLUDE_DIR="$sqlite_prefix/include" \
        -DSQLite3_LIBRARY="$sqlite_prefix/lib/libsqlite3.a" \
        -DSOMNAREL_HOST_MKDICT="$build/host/mkdict" >/dev/null
    cmake --build "$build/program" --parallel "$jobs"
}

version=$(sed -n 's/^project(Somnarel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
package="somnarel-$version-windows-x64"
zip="$build/$package.zip"

# The mingw runtime DLLs that the program and Qt link against.
runtime_dlls() {
    local dll
    for dll in libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll; do
        "$triplet-g++-posix" -print-file-name="$dll"
    done
}

# Imports of a Windows executable or DLL.
imports() { "$triplet-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

pack() {
    log "Packing $zip"
    local stage="$build/stage/$package"
    rm -rf "$build/stage" "$zip"
    mkdir -p "$stage/data" "$stage/platforms" "$stage/styles"
    cp "$build/program/somnarel.exe" "$stage/"
    cp "$build/program/data/somra.dat" "$stage/data/"
    cp "$qt_prefix"/bin/Qt6{Core,Gui,Widgets}.dll "$stage/"
    cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    runtime_dlls | xargs cp -t "$stage/"
    find "$stage" -name '*.exe' -o -name '*.dll' | xargs "$triplet-strip" --strip-unneeded

    # Every DLL that the files import and that Qt or the toolchain provides is in the
    # folder; the rest belong to Windows itself.
    local provided file dll missing=0
    provided=$( (ls "$qt_prefix/bin"; runtime_dlls | xargs -n1 basename;
                 ls "/usr/$triplet/lib" "$(dirname "$(runtime_dlls | head -1)")") |
               grep -i '\.dll$' | tr 'A-Z' 'a-z' | sort -u)
    while read -r file; do
        for dll in $(imports "$file"); do
            if grep -qx "$(echo "$dll" | tr 'A-Z' 'a-z')" <<<"$provided" &&
               [ ! -e "$stage/$dll" ]; then
                echo "$file needs $dll, which is not in the folder" >&2
                missing=1
            fi
        done
    done < <(find "$stage" -name '*.exe' -o -name '*.dll')
    [ "$missing" -eq 0 ]
    (cd "$build/stage" && zip -q -r -9 "$zip" "$package")
    echo "$zip: $(du -k "$zip" | cut -f1) KiB"
}

case "${1:-}" in
    "")
        install_packages
        read_versions
        build_qt
        build_sqlite
        build_program OFF
        pack
        ;;
    test)
        install_packages test
        read_versions
        build_qt
        build_sqlite
        build_program ON
        pack
        log "Testing under Wine"
        xvfb-run -a -s "-screen 0 1024x768x24" \
            bash "$root/tests/windows_test.sh" "$zip" "$build/program" "$qt_prefix" "$build/wine" \
            "$build/screenshot-windows.png"
        ;;
    *)
        echo "usage: scripts/windows.sh [test]" >&2
        exit 2
        ;;
esac
