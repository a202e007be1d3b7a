# Private PostgreSQL clusters for the demo and the tests. Sourced by run.sh.
#
# PostgreSQL refuses to run as root, so as root the server programs run as the
# "postgres" system user; as anybody else they run as that user. The cluster lives
# in a folder that user can reach: under the checkout when possible, else under /tmp.
# A system cluster is never touched: our own data folder, port and socket folder only.

PG_BIN=/usr/lib/postgresql/15/bin

pg_run_as() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# The database superuser of our clusters: initdb names it after the OS user running it.
pg_superuser() {
  if [ "$(id -u)" -eq 0 ]; then echo postgres; else id -un; fi
}

# pg_cluster_dir NAME -> prints a folder for the cluster NAME that the server user can use.
pg_cluster_dir() {
  local name=$1 base
  base="$ROOT/.run"
  mkdir -p "$base"
  if [ "$(id -u)" -eq 0 ]; then
    if ! runuser -u postgres -- test -x "$base" 2>/dev/null; then
      # A checkout under /root is not reachable by the postgres user.
      local key
      key=$(printf '%s' "$ROOT" | md5sum | cut -c1-10)
      base="/tmp/casapos-$key"
      mkdir -p "$base"
      chown postgres: "$base"
      chmod 0700 "$base"
    fi
  fi
  printf '%s/%s' "$base" "$name"
}

pg_port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# pg_cluster_start NAME [fast|keep] [PORT] -> starts a fresh cluster on PORT or the next
# free one (a random one when none is given); sets PGC_DIR, PGC_SOCK, PGC_PORT.
pg_cluster_start() {
  local name=$1 mode=${2:-} want=${3:-}
  PGC_DIR=$(pg_cluster_dir "$name")
  pg_cluster_stop_dir "$PGC_DIR"
  rm -rf "$PGC_DIR"
  mkdir -p "$PGC_DIR"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$PGC_DIR"
  chmod 0700 "$PGC_DIR"
  pg_run_as "$PG_BIN/initdb" -D "$PGC_DIR/data" -E UTF8 --locale=C.UTF-8 -A trust >"$PGC_DIR.initdb.log" 2>&1 || {
    cat "$PGC_DIR.initdb.log" >&2; return 1; }
  PGC_SOCK="$PGC_DIR/sock"
  pg_run_as mkdir -p "$PGC_SOCK"
  # Local socket: trust (only the owner of the folder reaches it). Loopback TCP: passwords.
  pg_run_as sh -c "cat > '$PGC_DIR/data/pg_hba.conf'" <<EOF
local all all trust
host  all all 127.0.0.1/32 scram-sha-256
EOF
  local extra=""
  if [ "$mode" = fast ]; then
    extra="fsync = off
synchronous_commit = off
full_page_writes = off"
  fi
  local port tries=0
  port=${want:-$((20000 + RANDOM % 20000))}
  while :; do
    while ! pg_port_free "$port"; do port=$((port + 1)); done
    pg_run_as sh -c "cat >> '$PGC_DIR/data/postgresql.conf'" <<EOF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$PGC_SOCK'
max_connections = 200
$extra
EOF
    if pg_run_as "$PG_BIN/pg_ctl" -D "$PGC_DIR/data" -l "$PGC_DIR/server.log" -w -t 30 start >/dev/null 2>&1; then
      break
    fi
    tries=$((tries + 1))
    if [ $tries -ge 5 ]; then
      echo "PostgreSQL did not start; see $PGC_DIR/server.log" >&2
      tail -n 20 "$PGC_DIR/server.log" >&2 || true
      return 1
    fi
    port=$((port + 1))
  done
  PGC_PORT=$port
}

pg_cluster_stop_dir() {
  local dir=$1
  if [ -f "$dir/data/postmaster.pid" ]; then
    pg_run_as "$PG_BIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
}

pg_cluster_stop() {
  [ -n "${PGC_DIR:-}" ] && pg_cluster_stop_dir "$PGC_DIR"
}

# Stops the cluster and removes everything it left: its folder, its logs and the
# password file beside it, and the /tmp base folder once it is empty.
pg_cluster_remove() {
  [ -n "${PGC_DIR:-}" ] || return 0
  pg_cluster_stop_dir "$PGC_DIR"
  rm -rf "$PGC_DIR" "$PGC_DIR.initdb.log" "$PGC_DIR.pgpass"
  local base
  base=$(dirname "$PGC_DIR")
  case $base in
    /tmp/casapos-*) rmdir "$base" 2>/dev/null || true ;;
  esac
}
