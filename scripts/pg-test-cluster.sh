#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the sync tests and benchmarks.
#
#   pg-test-cluster.sh run -- COMMAND [ARG...]
#       Creates a cluster in a new temporary folder, listening only on a Unix socket in that
#       folder with trust authentication, runs COMMAND with PGHOST, PGPORT, PGUSER (a superuser)
#       and PGDATABASE pointing at it, then stops the server and removes the folder. Exits with
#       COMMAND's status, or 77 (a skip for CTest) when PostgreSQL 15 is not installed.
#   pg-test-cluster.sh stop | start
#       Stops or starts again the cluster of the surrounding "run" (QUILLET_TEST_PGDATA), so a
#       test can take the server away in the middle of its work.
#
# PostgreSQL refuses to run as root; as root (CI on a fresh system) the server runs as the
# unprivileged user "nobody", who owns the temporary folder.
set -euo pipefail

pg_bin=${QUILLET_PG_BIN:-/usr/lib/postgresql/15/bin}
superuser=quillet_test
script=$(readlink -f "$0")

as_server_user() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

# The server and its tools need a working directory they may read, which root's may not be.
in_cluster_folder() {
    (cd "$QUILLET_TEST_PGROOT" && as_server_user "$@")
}

start_server() {
    in_cluster_folder "$pg_bin/pg_ctl" -D "$QUILLET_TEST_PGDATA" -l "$QUILLET_TEST_PGROOT/server.log" \
        -w -t 60 -o "-c listen_addresses='' -c unix_socket_directories='$QUILLET_TEST_PGROOT/socket'" \
        start >/dev/null
}

stop_server() {
    in_cluster_folder "$pg_bin/pg_ctl" -D "$QUILLET_TEST_PGDATA" -m fast -w -t 60 stop >/dev/null
}

cleanup() {
    local status=$?
    if [ -f "$QUILLET_TEST_PGDATA/postmaster.pid" ]; then
        stop_server || in_cluster_folder "$pg_bin/pg_ctl" -D "$QUILLET_TEST_PGDATA" -m immediate stop >/dev/null 2>&1 || true
    fi
    if [ "$status" -ne 0 ] && [ -f "$QUILLET_TEST_PGROOT/server.log" ]; then
        echo "--- PostgreSQL server log ---" >&2
        tail -n 50 "$QUILLET_TEST_PGROOT/server.log" >&2 || true
    fi
    rm -rf "$QUILLET_TEST_PGROOT"
    exit "$status"
}

run() {
    [ "${1:-}" = "--" ] && shift
    if [ $# -eq 0 ]; then
        echo "usage: $0 run -- COMMAND [ARG...]" >&2
        exit 2
    fi
    if [ ! -x "$pg_bin/initdb" ] || [ ! -x "$pg_bin/pg_ctl" ]; then
        echo "SKIP: PostgreSQL 15 is not installed ($pg_bin/initdb is missing); scripts/install-deps.sh installs it." >&2
        exit 77
    fi

    local parent=${TMPDIR:-/tmp}
    # The folder must be reachable by "nobody", which root's own temporary folder may not be.
    [ "$(id -u)" -eq 0 ] && parent=/tmp
    QUILLET_TEST_PGROOT=$(mktemp -d "$parent/quillet-pg.XXXXXX")
    QUILLET_TEST_PGDATA=$QUILLET_TEST_PGROOT/data
    export QUILLET_TEST_PGROOT QUILLET_TEST_PGDATA
    trap cleanup EXIT
    trap 'exit 130' INT TERM

    mkdir -m 0700 "$QUILLET_TEST_PGROOT/socket"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R nobody:nogroup "$QUILLET_TEST_PGROOT"
    fi
    in_cluster_folder "$pg_bin/initdb" -D "$QUILLET_TEST_PGDATA" -U "$superuser" \
        --auth-local=trust --auth-host=reject --no-sync --no-instructions -E UTF8 --locale=C.UTF-8 \
        >"$QUILLET_TEST_PGROOT/initdb.log" 2>&1 || { cat "$QUILLET_TEST_PGROOT/initdb.log" >&2; exit 1; }
    # A test cluster: speed over durability.
    cat >>"$QUILLET_TEST_PGDATA/postgresql.conf" <<'EOF'
fsync = off
synchronous_commit = off
full_page_writes = off
unix_socket_permissions = 0700
max_connections = 50
EOF
    start_server

    export PGHOST=$QUILLET_TEST_PGROOT/socket PGPORT=5432 PGUSER=$superuser PGDATABASE=postgres
    export QUILLET_TEST_PG_CLUSTER=$script
    local status=0
    "$@" || status=$?
    exit "$status"
}

case "${1:-}" in
    run) shift; run "$@" ;;
    stop) stop_server ;;
    start) start_server ;;
    *) echo "usage: $0 run -- COMMAND [ARG...] | stop | start" >&2; exit 2 ;;
esac
