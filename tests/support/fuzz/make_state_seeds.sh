#!/usr/bin/env bash
# Writes the seed corpora of the state fuzz targets with a built plughost:
# each plug-in's factory bank and two of its programs as state files, and one
# program as a raw block without the header.
#   tests/support/fuzz/make_state_seeds.sh build/linux-x64
set -euo pipefail
build=${1:?usage: make_state_seeds.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/../../.." && pwd)
host=$build/plughost
for plugin in Tierpress Ferrotone Splitcrush Overdrive; do
    corpus=$root/tests/${plugin,,}/fuzz/corpus
    mkdir -p "$corpus"
    "$host" state save "$plugin" "$corpus/bank.state" >/dev/null
    "$host" state save "$plugin" "$corpus/program1.state" --program-only --program 1 >/dev/null
    "$host" state save "$plugin" "$corpus/program2.state" --program-only --program 2 >/dev/null
    tail -c +21 "$corpus/program2.state" >"$corpus/program2.raw"
done
