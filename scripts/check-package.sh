#!/usr/bin/env bash
# Makes the Debian package from a build folder, installs it on this system with its
# dependencies, and starts the installed `quillet` under Xvfb until its window is mapped, then
# stops it with SIGTERM and checks that it quits cleanly. It installs system-wide, so it runs
# as root (CI does); anyone else gets the package and is told how to install it.
# Usage: scripts/check-package.sh [build folder (build)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

rm -f "$build"/quillet_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/quillet_*.deb)
deb=$(realpath "${debs[0]}")
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Depends\|Recommends\|Installed-Size\):/  \1:/p'

if [ "$(id -u)" -ne 0 ]; then
    echo "not root: install it with: sudo apt-get install $deb"
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
# A system that had no Quillet installed gets none left behind (its dependencies stay).
cleanup=(true)
if ! dpkg-query -W -f='${Status}' quillet 2>/dev/null | grep -q 'install ok installed'; then
    cleanup=(apt-get remove -y -qq quillet)
fi
home=$(mktemp -d)
trap '"${cleanup[@]}" >/dev/null 2>&1; rm -rf "$home"' EXIT
apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
for file in /usr/bin/quillet /usr/share/applications/quillet.desktop \
            /usr/share/icons/hicolor/scalable/apps/quillet.svg; do
    dpkg -S "$file" >/dev/null || { echo "the package does not install $file" >&2; exit 1; }
done
# Every program and module of the package finds its libraries among what its dependencies installed.
while read -r file; do
    if [ -f "$file" ] && file -b "$file" | grep -q '^ELF'; then
        if ldd "$file" | grep -q 'not found'; then
            echo "$file lacks libraries that the package does not depend on:" >&2
            ldd "$file" | grep 'not found' >&2
            exit 1
        fi
    fi
done < <(dpkg -L quillet)

# A home of its own, so the check neither reads nor changes a real user's files.
mkdir -m 0700 "$home/run"
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -u
    /usr/bin/quillet >"$HOME/quillet.log" 2>&1 &
    pid=$!
    mapped=""
    for _ in $(seq 1 300); do
        for id in $(xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) .*(\"quillet\" \"[^\"]*\").*/\1/p"); do
            if xwininfo -id "$id" | grep -q "Map State: IsViewable"; then
                mapped=$id
                break 2
            fi
        done
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$mapped" ]; then
        echo "the installed quillet mapped no window; its output:" >&2
        cat "$HOME/quillet.log" >&2
        kill -KILL "$pid" 2>/dev/null
        exit 1
    fi
    echo "the installed quillet mapped its window $mapped"
    kill -TERM "$pid"
    status=0
    timeout 20 tail --pid="$pid" -f /dev/null || { echo "quillet did not quit within 20 s of SIGTERM" >&2; kill -KILL "$pid"; exit 1; }
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "quillet quit with status $status after SIGTERM; its output:" >&2
        cat "$HOME/quillet.log" >&2
        exit 1
    fi
    echo "quillet quit cleanly after SIGTERM"
'
if [ ! -s "$XDG_DATA_HOME/Quillet/session.json" ]; then
    echo "quillet wrote no session to $XDG_DATA_HOME/Quillet when it quit" >&2
    exit 1
fi
echo "the installed package works"
