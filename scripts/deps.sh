#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those that
# are missing. Sourced by scripts/run and scripts/test.
set -euo pipefail

SYSCFG_PACKAGES=(
    g++ cmake make pkg-config
    clang libclang-rt-14-dev clang-format
    libgtest-dev libbenchmark-dev python3
    qt6-base-dev libgl-dev
    libxcb1-dev
    xvfb xauth xfonts-base x11-utils imagemagick
    fonts-dejavu-core
    procps util-linux
    # The MIME type of system.cfg and the desktop entry, resolved as a file
    # manager resolves them.
    shared-mime-info desktop-file-utils libglib2.0-bin
    # The Windows program: cross-built with MinGW-w64, GoogleTest from its
    # source, tested under Wine (its fonts give the window Tahoma).
    g++-mingw-w64-x86-64-posix googletest
    wine wine64 fonts-wine
)

# What scripts/package needs beside them: dpkg-shlibdeps for the Debian
# package's dependencies, lintian to check the package, git to clone the
# commit for --check.
SYSCFG_PACKAGING_PACKAGES=(
    dpkg-dev lintian git gzip binutils
)

# syscfg_install_deps [MORE PACKAGES...]
syscfg_install_deps() {
    local missing=()
    local pkg
    for pkg in "${SYSCFG_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if ! command -v apt-get >/dev/null 2>&1; then
        echo "These packages are missing and this system has no apt-get:" >&2
        echo "  ${missing[*]}" >&2
        echo "Install their equivalents with your package manager (a C++23 compiler," >&2
        echo "CMake 3.25 or later, GoogleTest, Google Benchmark, clang-format, Python 3," >&2
        echo "Qt 6 Widgets, libxcb, Xvfb, ImageMagick, clang with libFuzzer, MinGW-w64" >&2
        echo "with POSIX threads for the Windows build in C++20, Wine), then run this" >&2
        echo "command again." >&2
        return 1
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 || { echo "Run as root or install sudo: missing ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}
