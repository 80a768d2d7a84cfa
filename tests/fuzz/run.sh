#!/usr/bin/env bash
# Builds the store fuzz target with clang into build-fuzz/ and fuzzes for a bounded time.
#   tests/fuzz/run.sh [SECONDS]   (default 600)
# New inputs collect in build-fuzz/corpus; a crash leaves its input as build-fuzz/crash-*.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
CC=clang-14 CXX=clang++-14 cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
mkdir -p build-fuzz/corpus
build-fuzz/store_open_fuzz -max_total_time="$seconds" -timeout=10 -artifact_prefix=build-fuzz/ \
  build-fuzz/corpus tests/fuzz/seeds
