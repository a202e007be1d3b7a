#!/usr/bin/env bash
# Fills a store loaded by load.sh with a store's worth of data, for benchmarks:
#   generate.sh HOST PORT DB [--partners N] [--articles N] [--receipts N] [--registers N]
# Defaults: 100000 partners, 50000 articles (barcodes, prices, stock in MSUP, M01
# and M02), 1000000 receipts over the last 365 days on 10 registers GCASA01...
# Connects as the libpq default user (the cluster's superuser); one transaction,
# then VACUUM ANALYZE. Not loaded by the demo or the tests.
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 HOST PORT DB [--partners N] [--articles N] [--receipts N] [--registers N]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
host=$1 port=$2 db=$3
shift 3
partners=100000 articles=50000 receipts=1000000 registers=10
while [ $# -gt 0 ]; do
  case $1 in
    --partners) partners=$2 ;;
    --articles) articles=$2 ;;
    --receipts) receipts=$2 ;;
    --registers) registers=$2 ;;
    *) echo "generate.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
for v in "$partners" "$articles" "$receipts" "$registers"; do
  [[ $v =~ ^[0-9]+$ ]] || { echo "generate.sh: counts are whole numbers" >&2; exit 2; }
done
if [ "$registers" -lt 1 ] || [ "$registers" -gt 99 ]; then
  echo "generate.sh: 1 to 99 registers" >&2; exit 2
fi
if [ "$receipts" -gt 0 ] && [ "$articles" -lt 1 ]; then
  echo "generate.sh: receipts need articles" >&2; exit 2
fi

psql -X -q -v ON_ERROR_STOP=1 -h "$host" -p "$port" -d "$db" -1 \
  -v partners="$partners" -v articles="$articles" -v receipts="$receipts" -v registers="$registers" \
  -f "$here/generate.sql"
psql -X -q -v ON_ERROR_STOP=1 -h "$host" -p "$port" -d "$db" -c 'vacuum analyze'
