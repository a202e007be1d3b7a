#!/usr/bin/env bash
# Runs one test program in a world of its own: its own HOME and XDG folders
# (Documents, config, runtime) and, with --db, its own store and second databases,
# copied from the templates that ./run.sh test loaded once for the whole run.
#   testenv.sh [--db] [--gui] --name NAME -- PROGRAM [ARGS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
db=0 gui=0 name=test
while [ $# -gt 0 ]; do
  case $1 in
    --db) db=1 ;;
    --gui) gui=1 ;;
    --name) name=$2; shift ;;
    --) shift; break ;;
    *) echo "testenv.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

root=${CASAPOS_TEST_ROOT:-${TMPDIR:-/tmp}/casapos-tests-$(id -u)}
home="$root/$name"
rm -rf "$home"
mkdir -p "$home/Documents" "$home/.config" "$home/.local/share" "$home/.cache" "$home/runtime" "$home/tmp"
chmod 0700 "$home/runtime"
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp"
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
unset PGPASSWORD PGSERVICE PGSERVICEFILE PGDATABASE
[ "$gui" = 1 ] && export QT_QPA_FONTDIR=${QT_QPA_FONTDIR:-/usr/share/fonts/truetype/dejavu}

dbs=()
if [ "$db" = 1 ]; then
  if [ -z "${CASAPOS_PGPORT:-}" ]; then
    echo "testenv.sh: $name needs the test cluster; run the tests with ./run.sh test" >&2
    exit 1
  fi
  export PGHOST="$CASAPOS_PGHOST" PGPORT="$CASAPOS_PGPORT" PGUSER="$CASAPOS_PGSUPER"
  safe=$(printf '%s' "$name" | tr -c 'a-zA-Z0-9_' '_' | tr 'A-Z' 'a-z')
  export CASAPOS_TEST_DB="t_$safe" CASAPOS_TEST_GEN_DB="g_$safe"
  export CASAPOS_TEST_HOST=127.0.0.1 CASAPOS_TEST_PORT="$CASAPOS_PGPORT"
  for pair in "$CASAPOS_TEST_DB:$CASAPOS_STORE_TEMPLATE" "$CASAPOS_TEST_GEN_DB:$CASAPOS_GEN_TEMPLATE"; do
    d=${pair%%:*} t=${pair#*:}
    psql -X -q -d postgres -c "drop database if exists \"$d\" with (force)" >/dev/null 2>&1
    if ! psql -X -q -d postgres -c "create database \"$d\" template \"$t\"" >/dev/null; then
      echo "testenv.sh: cannot create database $d" >&2
      exit 1
    fi
    dbs+=("$d")
  done
  # The system account's password reaches libpq only through its password file.
  install -m 0600 "$CASAPOS_PGPASS" "$home/.pgpass"
  export PGPASSFILE="$home/.pgpass"
fi

"$@"
rc=$?

for d in "${dbs[@]}"; do
  psql -X -q -d postgres -c "drop database if exists \"$d\" with (force)" >/dev/null 2>&1
done
exit $rc
