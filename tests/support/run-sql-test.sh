#!/usr/bin/env bash
# One SQL test script against this test's own copy of the store database. It runs
# from its own folder, so \i and backtick reads of fixtures use relative paths.
set -eu
file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cd "$(dirname "$file")"
exec psql -X -q -v ON_ERROR_STOP=1 -v gen_db="$CASAPOS_TEST_GEN_DB" -d "$CASAPOS_TEST_DB" -f "$file"
