#!/usr/bin/env bash
# Loads the stand-in store database and the central configuration database.
#   load.sh HOST PORT STORE_DB SECOND_DB
# HOST may be a socket folder. Connects as the libpq default user (PGUSER), a
# superuser of a private cluster. Both databases are dropped and made again; the
# register's account (CASAPOS_SYSTEM_ACCOUNT, default yux) is created when
# missing and given CASAPOS_SYSTEM_PASSWORD (default yux, a demo value).
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 HOST PORT STORE_DB SECOND_DB" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
host=$1 port=$2 store=$3 second=$4
account=${CASAPOS_SYSTEM_ACCOUNT:-yux}
# Read by psql's \getenv below, so the password never appears on a command line.
export CASAPOS_SYSTEM_PASSWORD=${CASAPOS_SYSTEM_PASSWORD:-yux}
export PGOPTIONS="${PGOPTIONS:-} -c client_min_messages=warning"

sql() {
  psql -X -q -v ON_ERROR_STOP=1 -h "$host" -p "$port" -v acct="$account" "$@"
}

sql -d postgres -v store="$store" -v second="$second" <<'SQL'
select format('create role %I login', :'acct')
 where not exists (select 1 from pg_roles where rolname = :'acct') \gexec
\getenv pw CASAPOS_SYSTEM_PASSWORD
alter role :"acct" password :'pw';
\unset pw
drop database if exists :"store" with (force);
drop database if exists :"second" with (force);
create database :"store";
create database :"second";
SQL

# The store's files load in the order of their numbers, in one transaction:
# schema, functions, views, demo data, grants last.
files=()
for f in "$here"/[0-9][0-9]-*.sql; do
  files+=(-f "$f")
done
sql -1 -d "$store" "${files[@]}"

sql -1 -d "$second" -f "$here/central.sql"
