#!/usr/bin/env bash
# Times what CI does on a two-core machine with a cold compiler cache: a fresh clone of this
# checkout's HEAD in a new folder, an empty ccache, and `.ci/run` pinned to two cores. Then a
# second clone of the same commit in another folder builds the normal tree from that cache, to
# show how much of it comes from there.
#
#   bench/run-cold-ci.sh [WORK_FOLDER] [CORES]      (defaults: a new temporary folder, 0,1)
#
# Prints the wall and CPU time of `.ci/run`, the second clone's build time and its cache hits.
# Keep other work off the chosen cores while it runs (for example with a cpuset), and give the
# machine's load beside the figures.
set -euo pipefail
source_repo=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d /tmp/quillet-cold-ci.XXXXXX)}
cores=${2:-0,1}
mkdir -p "$work"
commit=$(git -C "$source_repo" rev-parse HEAD)
export CCACHE_DIR=$work/ccache

git clone -q "$source_repo" "$work/first"
git -C "$work/first" checkout -q "$commit"
echo "commit $commit, cores $cores, load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
cd "$work/first"
status=0
/usr/bin/time -o "$work/ci.time" -f "%e %U %S" taskset -c "$cores" bash .ci/run >"$work/ci.log" 2>&1 || status=$?
read -r wall user system <"$work/ci.time"
echo ".ci/run: exit status $status, ${wall} s wall, $(awk "BEGIN { print $user + $system }") s CPU (${user} user, ${system} system)"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

git clone -q "$source_repo" "$work/second"
cd "$work/second"
git checkout -q "$commit"
npm ci --no-audit --no-fund >/dev/null 2>&1
ccache -z >/dev/null
/usr/bin/time -o "$work/second.time" -f "%e %U %S" taskset -c "$cores" ./scripts/test.sh --build-only \
    >"$work/second.log" 2>&1
read -r wall user system <"$work/second.time"
echo "second clone, normal tree: ${wall} s wall, $(awk "BEGIN { print $user + $system }") s CPU"
ccache -s | grep -E "Hits|Misses" | head -2
echo "logs in $work"
