#!/usr/bin/env bash
# The whole set-up of the cash register.
#   ./run.sh demo   installs what is missing, builds, starts the demo store and runs the program
#   ./run.sh test   installs what is missing, builds with sanitizers and runs every test
set -euo pipefail

ROOT=$(cd "$(dirname "$0")" && pwd)
cd "$ROOT"
. "$ROOT/scripts/pgcluster.sh"

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev
  libpq-dev postgresql-15 postgresql-client-15
  libgumbo-dev
  clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core
)

say() { printf '%s\n' "$*" >&2; }

ensure_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      say "These Debian packages are missing and there is no sudo to install them:"
      say "  ${missing[*]}"
      say "Install them as root: apt-get install -y ${missing[*]}"
      exit 1
    fi
  fi
  say "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# build DIR TYPE [cmake options...]
build() {
  local dir=$1 type=$2
  shift 2
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

# The store database and the central configuration database, loaded on a running cluster.
load_databases() {
  local store=$1 gen=$2
  PGHOST="$PGC_SOCK" PGPORT="$PGC_PORT" PGUSER="$(pg_superuser)" \
    "$ROOT/standins/store-db/load.sh" "$PGC_SOCK" "$PGC_PORT" "$store" "$gen"
}

# The system account's password, for libpq's password file only.
SYSTEM_ACCOUNT=yux
SYSTEM_PASSWORD=yux

write_pgpass() {
  local file=$1
  umask 077
  printf '127.0.0.1:%s:*:%s:%s\nlocalhost:%s:*:%s:%s\n' \
    "$PGC_PORT" "$SYSTEM_ACCOUNT" "$SYSTEM_PASSWORD" "$PGC_PORT" "$SYSTEM_ACCOUNT" "$SYSTEM_PASSWORD" >"$file"
  chmod 0600 "$file"
  umask 022
}

# ./run.sh test [ctest options...]: with options (say -R test_issuing) only those
# tests run and the fuzzers are skipped; a developer's shortcut, not a second set-up.
cmd_test() {
  ensure_packages
  build "$ROOT/build/debug" Debug -DCASAPOS_SANITIZE=ON
  # The test cluster is thrown away however the run ends.
  trap 'pg_cluster_remove' EXIT
  trap 'exit 130' INT TERM
  pg_cluster_start test fast
  load_databases casapos_store_tpl casapos_gen_tpl
  local pgpass="$PGC_DIR.pgpass"
  write_pgpass "$pgpass"
  export CASAPOS_PGHOST="$PGC_SOCK" CASAPOS_PGPORT="$PGC_PORT" CASAPOS_PGSUPER="$(pg_superuser)"
  export CASAPOS_STORE_TEMPLATE=casapos_store_tpl CASAPOS_GEN_TEMPLATE=casapos_gen_tpl
  export CASAPOS_PGPASS="$pgpass"
  export CASAPOS_TEST_ROOT="$ROOT/build/debug/testhomes"
  local rc=0
  ctest --test-dir "$ROOT/build/debug" --output-on-failure -j "$(nproc)" "$@" || rc=$?
  [ $# -eq 0 ] && { run_fuzzers || rc=1; }
  pg_cluster_remove
  trap - EXIT INT TERM
  [ $rc -eq 0 ] && say "All tests passed." || say "Tests failed."
  exit $rc
}

# The binary-file reader's fuzzers, in a clang tree of their own, for a bounded time.
run_fuzzers() {
  local dir="$ROOT/build/fuzz" seconds=${CASAPOS_FUZZ_SECONDS:-30} rc=0 f name corpus
  if ! CC=clang CXX=clang++ build "$dir" Debug -DCASAPOS_FUZZ=ON -DCASAPOS_TESTS=OFF -DCASAPOS_BENCH=OFF \
       >"$dir.build.log" 2>&1; then
    tail -n 30 "$dir.build.log" >&2
    return 1
  fi
  for f in "$dir"/tests/fuzz/fuzz_*; do
    [ -f "$f" ] && [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="$dir/corpus/$name"
    mkdir -p "$corpus"
    [ -d "$ROOT/tests/fuzz/seeds/$name" ] && cp -n "$ROOT/tests/fuzz/seeds/$name"/* "$corpus"/ 2>/dev/null || true
    say "Fuzzing $name for ${seconds}s"
    if ! (cd "$dir" && QT_QPA_PLATFORM=offscreen "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          "$corpus" >"$dir/$name.log" 2>&1); then
      say "$name found a fault:"
      tail -n 40 "$dir/$name.log" >&2
      rc=1
    fi
  done
  return $rc
}

# The port a stand-in reports in its "READY tcp=<port>" (or "READY http=<port>") line, waiting up to 10 s
# for it; empty when it never came.
ready_port() {
  local out=$1 kind=${2:-tcp} port="" tries=0
  while [ -z "$port" ] && [ $tries -lt 100 ]; do
    port=$(sed -n "s/^READY $kind=\([0-9]*\).*/\1/p" "$out" 2>/dev/null | head -n 1)
    [ -z "$port" ] && sleep 0.1
    tries=$((tries + 1))
  done
  printf '%s' "$port"
}

# The emulated fiscal devices of the demo registers and the driver server, as
# background processes that cleanup() stops. CASA01 and CASA03 answer on TCP, CASA02
# on a serial line (a pseudo-terminal behind COM1). Each device goes on from the
# receipts the demo store holds for its register (counters, fiscal memory number).
start_fiscal_stand_ins() {
  local demo=$1 dir="$1/fiscal" bin="$ROOT/build/release/standins"
  rm -rf "$dir"
  mkdir -p "$dir"
  local pos serial extra
  for pos in CASA01 CASA02 CASA03; do
    case $pos in
      CASA01) serial=EMU0000001 extra=() ;;
      CASA02) serial=EMU0000002 extra=(--pty-link "$dir/ttyFISCAL1") ;;
      CASA03) serial=EMU0000003 extra=() ;;
    esac
    psql -X -q -At -h "$PGC_SOCK" -p "$PGC_PORT" -U "$(pg_superuser)" -d casapos -v ON_ERROR_STOP=1 \
      -v pos="$pos" -v serial="$serial" -f "$ROOT/standins/fiscal-device/demo-state.sql" >"$dir/$pos.json"
    "$bin/fiscal-device/fiscal-device" --state "$dir/$pos.json" --serial "$serial" --port 0 \
      --journal "$dir/$pos-jurnal.txt" "${extra[@]}" </dev/null >"$dir/$pos.out" 2>"$dir/$pos.err" &
    pids+=($!)
    local port
    port=$(ready_port "$dir/$pos.out")
    if [ -z "$port" ]; then
      say "The fiscal device of $pos did not start; see $dir/$pos.err"
      exit 1
    fi
    if [ "$pos" != CASA02 ]; then
      psql -X -q -h "$PGC_SOCK" -p "$PGC_PORT" -U "$(pg_superuser)" -d casapos \
        -c "update pos_anaf set lan_ip = '127.0.0.1', lan_port = $port where pos = '$pos'" >/dev/null
    fi
  done
  "$bin/fiscal-driver-server/fiscal-driver-server" --socket "$dir/driver.sock" --com 1="$dir/ttyFISCAL1" \
    --log "$dir/driver.log" </dev/null >"$dir/driver.out" 2>&1 &
  pids+=($!)
}

# The report server stand-in on a free port; the store's external report address
# (eu.jas_ip_ext, used when the login address does not begin with 192) points at it.
start_report_server() {
  local dir="$1/report-server" port
  rm -rf "$dir"
  mkdir -p "$dir"
  "$ROOT/build/release/standins/report-server/report-server" --port 0 --db-host "$PGC_SOCK" --db-port "$PGC_PORT" \
    --db-user "$SYSTEM_ACCOUNT" --log "$dir/requests.log" </dev/null >"$dir/out" 2>"$dir/err" &
  pids+=($!)
  port=$(ready_port "$dir/out")
  if [ -z "$port" ]; then
    say "The report server did not start; see $dir/err"
    exit 1
  fi
  psql -X -q -h "$PGC_SOCK" -p "$PGC_PORT" -U "$(pg_superuser)" -d casapos \
    -c "update eu set jas_ip_ext = '127.0.0.1:$port'" >/dev/null
}

# The local stand-in of the tax authority's web service and of the tax-registry page,
# as a background process that cleanup() stops; the central database points the
# service's address at it, and WEB_PORT tells where it answers.
start_web_stand_in() {
  local dir="$1/web" bin="$ROOT/build/release/standins/web/web-standin"
  rm -rf "$dir"
  mkdir -p "$dir"
  "$bin" --port 0 --log "$dir/requests.log" </dev/null >"$dir/web.out" 2>"$dir/web.err" &
  pids+=($!)
  WEB_PORT=$(ready_port "$dir/web.out" http)
  if [ -z "$WEB_PORT" ]; then
    say "The web stand-in did not start; see $dir/web.err"
    exit 1
  fi
  psql -X -q -h "$PGC_SOCK" -p "$PGC_PORT" -U "$(pg_superuser)" -d casapos_central \
    -c "update servicii_web_anaf set base_url_serviciu_web = 'http://127.0.0.1:$WEB_PORT/api/PlatitorTvaRest/v8/tva' where serviciu_web = 'contribuabili'" >/dev/null
}

cmd_demo() {
  # What is missing comes first: xvfb-run, the hint below, is one of the packages.
  ensure_packages
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    say "There is no display to show the cash register on."
    say "On a machine without a screen run: xvfb-run ./run.sh demo"
    exit 1
  fi
  # Only what the demo runs: the program and the stand-ins, no tests or benchmarks.
  build "$ROOT/build/release" Release -DCASAPOS_TESTS=OFF -DCASAPOS_BENCH=OFF
  local demo="$ROOT/.run/demo-home"
  mkdir -p "$demo/config/casapos" "$demo/Documents"
  pg_cluster_start demo "" 55432
  pids=()
  cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    pg_cluster_stop
  }
  trap cleanup EXIT
  trap 'exit 130' INT TERM
  load_databases casapos casapos_central
  write_pgpass "$demo/pgpass"
  start_fiscal_stand_ins "$demo"
  start_report_server "$demo"
  start_web_stand_in "$demo"
  # The program's own files stay in the demo folder, never in the user's.
  export PGPASSFILE="$demo/pgpass"
  export XDG_CONFIG_HOME="$demo/config"
  printf 'XDG_DOCUMENTS_DIR="%s"\n' "$demo/Documents" >"$demo/config/user-dirs.dirs"
  cat >"$demo/config/casapos/casapos.conf" <<EOF
[database]
user=$SYSTEM_ACCOUNT

[central]
host=127.0.0.1
port=$PGC_PORT
database=casapos_central
user=$SYSTEM_ACCOUNT

[fiscal]
driverServer=$ROOT/build/release/standins/fiscal-driver-server/fiscal-driver-server
socket=$demo/fiscal/driver.sock
com1=$demo/fiscal/ttyFISCAL1
log=$demo/fiscal/driver.log

[partners]
registryPage="http://127.0.0.1:$WEB_PORT/infocodfiscal.html?cod=%1"
EOF
  cat <<EOF

  The demo store is running. Log in with:
    Adresa IP     127.0.0.1
    Nr. port      $PGC_PORT
    Baza de date  casapos
    Utilizator    casier1      Parola  1111   (register CASA01, TCP)
                  casier2      Parola  2222   (register CASA02, serial line)
  Closing the program stops the demo store.

EOF
  "$ROOT/build/release/app/casapos" || true
}

case "${1:-}" in
  demo) cmd_demo ;;
  test) shift; cmd_test "$@" ;;
  *)
    say "usage: ./run.sh demo | ./run.sh test [ctest options]"
    exit 2
    ;;
esac
