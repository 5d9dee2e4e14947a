#!/usr/bin/env bash
# Runs the GIF fuzz target for a while over a copy of the test fixtures; fails on any crash,
# leak, sanitizer report or hang. Usage: run-gif-fuzz.sh FUZZER FIXTURES SECONDS
set -eu
fuzzer=$1 fixtures=$2 seconds=$3
corpus=$(mktemp -d "${TMPDIR:-/tmp}/gif-fuzz-XXXXXX")
trap 'rm -rf "$corpus"' EXIT
cp "$fixtures"/*.gif "$corpus"/
# Crash inputs are kept beside the test's build folder for a look afterwards.
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$PWD/gif-fuzz-" -print_final_stats=1 "$corpus"
