#!/usr/bin/env bash
# Installs everything Quillet needs to build, run and test on Debian 12.
# Safe to run again: apt and npm only add what is missing.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=CI "$0" "$@"
fi

here=$(cd "$(dirname "$0")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive

packages=(
    # toolchain; clang with its sanitizer and libFuzzer runtimes for the sanitizer and fuzz
    # tree, ccache for rebuilds of both trees (and other clones), lld for faster links
    build-essential cmake ninja-build pkg-config git ca-certificates ccache lld clang libclang-rt-dev
    # the Debian package: cpack finds the libraries' packages with dpkg-shlibdeps and file
    file
    # Qt 6
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
    libqt6opengl6-dev libgl-dev qt6-qpa-plugins libqt6svg6
    # JavaScript engine for highlight.js and marked
    libjavascriptcoregtk-6.0-dev
    # spell checking, and the dictionary its tests use
    libenchant-2-dev hunspell-en-us
    # X11 hotkeys, modifier taps and synthetic paste
    libxcb1-dev libxcb-xinput-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxkbcommon-dev libx11-dev libx11-xcb-dev
    # Wayland: the clipboard-manager client (libwayland-client, wayland-scanner) and Qt's
    # Wayland platform
    libwayland-dev qt6-wayland
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils
    # the desktop's xdg-open, which the sidebar hands files to: a test runs it where it finds
    # no application
    xdg-utils
    # a window manager with focus-stealing prevention (tests of stacking, focus and taskbar
    # entries), and a private session bus for a fake portal
    metacity dbus
    # a headless Wayland desktop for the Wayland tests, and another client that copies there
    sway wl-clipboard
    # a stand-in session manager for the tests of logging out
    libsm-dev libice-dev
    # sync over PostgreSQL: the client library, and the server its tests start
    libpq-dev postgresql-15
    # fonts, so text layout in tests and on minimal systems has real glyphs; and the Noto fonts
    # of Debian's desktops (narrower than DejaVu, and then the default ones), under which
    # scripts/test-layout.sh runs the tests that lay out text again
    fonts-dejavu-core fontconfig fonts-noto-core fonts-noto-mono
)

apt-get update -qq
apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null

if ! command -v npm >/dev/null 2>&1; then
    apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi

# The JavaScript libraries are pinned in package-lock.json with their sha512 integrity; install
# them as the user who called the script, so the checkout does not end up owned by root.
cd "$here"
as_user=()
if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    as_user=(sudo -u "$SUDO_USER")
fi
npm_ci() { "${as_user[@]}" npm ci --no-audit --no-fund --loglevel=error "$@"; }

npm_log=$(mktemp)
trap 'rm -f "$npm_log"' EXIT
if ! npm_ci 2>"$npm_log"; then
    if grep -q -E 'SELF_SIGNED_CERT|UNABLE_TO_GET_ISSUER_CERT|UNABLE_TO_VERIFY_LEAF_SIGNATURE|CERT_UNTRUSTED' "$npm_log"; then
        # A network that re-signs TLS traffic with a certificate this machine does not trust.
        # npm still checks every downloaded package against the integrity hash in the lock file,
        # so a package that was changed on the way is refused.
        echo "npm could not verify the registry's TLS certificate; retrying with the lock file's integrity checks only." >&2
        npm_ci --strict-ssl=false
    else
        cat "$npm_log" >&2
        exit 1
    fi
fi
