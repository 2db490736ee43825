#!/bin/sh
# Quillet beside FeatherPad and Mousepad on the same texts, in one run: launch to a window that
# takes typing, memory once idle and quit time with 1, 20 and 100 tabs of 100 KB, and typing
# 200 characters into 1, 10 and 50 MB, and a text of 4 MB on one line; prints the tables with
# Quillet's ratios to the others.
# The other editors are installed here, for this comparison only.
#   bench/compare-editors.sh [--display :N] [build folder] [benchmark options...]
# QUILLET_COMPARE_REPETITIONS (5) sets the runs per case; the median of those that went through
# is shown, and the runs that failed are named, with why, under the tables. The tables are
# printed also when the benchmark program ends early, with what it had measured.
# The editors run on an X server of their own, on the display given with --display or in
# QUILLET_COMPARE_DISPLAY (":N", on a machine others use too), or else on the first free one
# from :99.
set -eu
display=${QUILLET_COMPARE_DISPLAY:-}
case ${1:-} in
--display) [ $# -ge 2 ] || { echo "$0: --display needs a display, such as :42" >&2; exit 2; }
           display=$2; shift 2 ;;
--display=*) display=${1#--display=}; shift ;;
esac
build=${1:-build}
[ $# -gt 0 ] && shift
here=$(cd "$(dirname "$0")" && pwd)

server="-a"
if [ -n "$display" ]; then
    number=${display#:}
    case $number in
    ''|*[!0-9]*) echo "$0: \"$display\" is not a display: give one such as :42" >&2; exit 2 ;;
    esac
    if [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; then
        echo "$0: display :$number is in use: choose another with --display or QUILLET_COMPARE_DISPLAY" >&2
        exit 2
    fi
    server="-n $number"
fi

missing=""
for editor in featherpad mousepad; do
    command -v "$editor" >/dev/null 2>&1 || missing="$missing $editor"
done
if [ -n "$missing" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends $missing
fi

out=$(mktemp --suffix=.json)
trap 'rm -f "$out"' EXIT
# One session bus for every editor, as on a desktop (Mousepad will not start without one), which
# starts none of the machine's services: a desktop portal started for one editor would weigh on
# the figures of all.
status=0
dbus-run-session --config-file="$here/../tests/support/private-session-bus.conf" -- xvfb-run $server -s "-screen 0 1280x1024x24 +extension XTEST" \
    "$build/bench/bench_compare_editors" --benchmark_enable_random_interleaving=true \
    --benchmark_out="$out" --benchmark_out_format=json "$@" || status=$?
python3 "$here/compare-editors-tables.py" "$out" "$status"
exit "$status"
