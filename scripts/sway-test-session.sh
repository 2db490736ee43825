#!/usr/bin/env bash
# A throw-away headless Wayland desktop (sway) for the tests of Wayland behaviour.
#
#   sway-test-session.sh run -- COMMAND [ARG...]
#       Starts sway headless (no GPU, no input devices) in a new temporary folder, runs COMMAND
#       with WAYLAND_DISPLAY (an absolute path to the compositor's socket) and SWAYSOCK pointing
#       at it, then stops sway and removes the folder. Exits with COMMAND's status, or 77 (a skip
#       for CTest) when sway is not installed or does not start here.
#
# The compositor runs without a session bus, so it starts none of the machine's services. sway
# is not meant to run as root; as root (CI on a fresh system) it runs as the unprivileged user
# "nobody", who owns the folder and its XDG_RUNTIME_DIR (0700); COMMAND still runs as the caller,
# with a runtime folder of its own.
set -euo pipefail

cleanup() {
    local status=$?
    # sway itself (its IPC socket is named after its process id), then runuser, which waits for it.
    if [ -n "${ipc:-}" ]; then
        local pid=${ipc%.sock}
        pid=${pid##*.}
        case "$pid" in
            *[!0-9]*|"") ;;
            *) kill "$pid" 2>/dev/null || true ;;
        esac
    fi
    if [ -n "${launcher_pid:-}" ]; then
        kill "$launcher_pid" 2>/dev/null || true
        wait "$launcher_pid" 2>/dev/null || true
    fi
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ] && [ -f "$root/sway.log" ]; then
        echo "--- sway log ---" >&2
        tail -n 30 "$root/sway.log" >&2 || true
    fi
    rm -rf "$root"
    exit "$status"
}

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

run() {
    [ "${1:-}" = "--" ] && shift
    if [ $# -eq 0 ]; then
        echo "usage: $0 run -- COMMAND [ARG...]" >&2
        exit 2
    fi
    command -v sway >/dev/null 2>&1 || skip "sway is not installed; scripts/install-deps.sh installs it."

    local parent=${TMPDIR:-/tmp}
    # The folder must be reachable by "nobody", which root's own temporary folder may not be.
    [ "$(id -u)" -eq 0 ] && parent=/tmp
    root=$(mktemp -d "$parent/quillet-sway.XXXXXX")
    trap cleanup EXIT
    trap 'exit 130' INT TERM
    chmod 0755 "$root"
    mkdir -m 0700 "$root/compositor-runtime" "$root/client-runtime"
    cat >"$root/config" <<'CONFIG'
output HEADLESS-1 resolution 1024x768
xwayland disable
focus_on_window_activation focus
CONFIG
    chmod 0644 "$root/config"
    local as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody:nogroup "$root/compositor-runtime"
        as_user=(runuser -u nobody --)
        # wlroots makes the compositor's own buffers in /dev/shm. Where "nobody" may not write
        # there (a chroot that binds /dev without the tmpfs mounted on /dev/shm), sway would
        # draw nothing and drop its clients: it gets a /dev/shm of its own, in a mount namespace
        # of its own. The clients' buffers are passed to it as file descriptors either way.
        if ! runuser -u nobody -- test -w /dev/shm; then
            as_user=(unshare --mount --propagation private
                     sh -c 'mount -t tmpfs -o mode=1777,size=256m quillet-shm /dev/shm && exec "$@"' sh
                     runuser -u nobody --)
        fi
    fi

    # Started from a folder the compositor's user may read; the command keeps the caller's.
    pushd "$root" >/dev/null
    "${as_user[@]}" env -i PATH="$PATH" HOME="$root/compositor-runtime" \
        XDG_RUNTIME_DIR="$root/compositor-runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sway -c "$root/config" >"$root/sway.log" 2>&1 &
    launcher_pid=$!
    popd >/dev/null

    # sway makes its IPC socket once the Wayland socket is listening.
    local socket=""
    ipc=""
    for _ in $(seq 200); do
        socket=$(find "$root/compositor-runtime" -maxdepth 1 -type s -name 'wayland-*' | head -n 1)
        ipc=$(find "$root/compositor-runtime" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
        [ -n "$socket" ] && [ -n "$ipc" ] && break
        kill -0 "$launcher_pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ -z "$socket" ] || [ -z "$ipc" ]; then
        echo "--- sway log ---" >&2
        tail -n 20 "$root/sway.log" >&2 || true
        skip "the headless compositor (sway) did not start here."
    fi
    swaymsg -s "$ipc" -t get_version >/dev/null 2>&1 || skip "the headless compositor (sway) does not answer."

    local status=0
    env -u DISPLAY -u WAYLAND_SOCKET WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc" \
        XDG_RUNTIME_DIR="$root/client-runtime" XDG_SESSION_TYPE=wayland "$@" || status=$?
    exit "$status"
}

case "${1:-}" in
    run) shift; run "$@" ;;
    *) echo "usage: $0 run -- COMMAND [ARG...]" >&2; exit 2 ;;
esac
