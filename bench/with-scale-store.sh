#!/usr/bin/env bash
# Runs a benchmark against a store of a store's size:
#   bench/with-scale-store.sh [generate.sh options] -- PROGRAM [ARGS...]
# Starts a private cluster, loads the store "casapos" and fills it with
# standins/store-db/generate.sh. Each set of options keeps a store of its own
# (.run/bench-scale for the default sizes, .run/bench-scale-<hash> for others), so a
# later run with the same options reuses it instead of generating again, and a run
# with other options never replaces it. PROGRAM runs with PGHOST,
# PGPORT, PGDATABASE and PGPASSFILE pointing at it (the system account), and the
# cluster is stopped afterwards.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/pgcluster.sh"

gen=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do gen+=("$1"); shift; done
[ $# -gt 0 ] && shift
if [ $# -eq 0 ]; then
  echo "usage: $0 [--partners N] [--articles N] [--receipts N] [--registers N] -- PROGRAM [ARGS...]" >&2
  exit 2
fi

name=bench-scale
[ ${#gen[@]} -gt 0 ] && name="bench-scale-$(printf '%s ' "${gen[@]}" | md5sum | cut -c1-8)"
PGC_DIR=$(pg_cluster_dir "$name")
stamp="$PGC_DIR/generated-with"
want="${gen[*]:-defaults} $(cat "$ROOT"/standins/store-db/*.sql | md5sum | cut -c1-12)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -f "$PGC_DIR/port" ]; then
  PGC_SOCK="$PGC_DIR/sock"
  PGC_PORT=$(cat "$PGC_DIR/port")
  pg_run_as "$PG_BIN/pg_ctl" -D "$PGC_DIR/data" -l "$PGC_DIR/server.log" -w -t 60 start >/dev/null
else
  pg_cluster_start "$name" fast
  export PGUSER="$(pg_superuser)"
  "$ROOT/standins/store-db/load.sh" "$PGC_SOCK" "$PGC_PORT" casapos casapos_central
  echo "Generating the store (${gen[*]:-default sizes}); this takes a few minutes." >&2
  "$ROOT/standins/store-db/generate.sh" "$PGC_SOCK" "$PGC_PORT" casapos "${gen[@]}"
  echo "$PGC_PORT" | pg_run_as tee "$PGC_DIR/port" >/dev/null
  echo "$want" | pg_run_as tee "$stamp" >/dev/null
fi
trap 'pg_cluster_stop_dir "$PGC_DIR"' EXIT

pgpass=$(mktemp)
trap 'rm -f "$pgpass"; pg_cluster_stop_dir "$PGC_DIR"' EXIT
chmod 0600 "$pgpass"
printf '127.0.0.1:%s:*:yux:yux\n' "$PGC_PORT" >"$pgpass"
PGHOST=127.0.0.1 PGPORT="$PGC_PORT" PGDATABASE=casapos PGUSER=yux PGPASSFILE="$pgpass" "$@"
