#!/bin/sh
# Installs what is missing, then builds and runs every test three ways:
# a normal build, a build with AddressSanitizer and UndefinedBehaviorSanitizer,
# and short libFuzzer runs of every fuzz target (clang).
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
sh scripts/setup-debian.sh
JOBS=${JOBS:-$(nproc)}
# Tests never need a sound card; the ones that capture the mix pick the disk driver themselves.
export SDL_AUDIODRIVER=dummy
# Every test runs once: the game tests run on the virtual clock or wait for what they
# answer, and the few that measure real time (pacing, sound, the real X server) have
# limits no loaded machine comes near, so a test that fails has found a fault.

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
# The bundled demo: the lint finds nothing in its script, not even a warning, in the
# English text mode it is played in nor without it, and its pictures are sound.
./build/engine/morvane --english --lint --lint-strict demo
./build/engine/morvane --lint --lint-strict demo
python3 scripts/check-demo-pictures.py demo
(cd build && ctest --output-on-failure -j "$JOBS")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON -DMORVANE_BENCH=OFF
cmake --build build-asan -j "$JOBS"
(cd build-asan && UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp ctest --output-on-failure -j "$JOBS")

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVANE_FUZZ=ON -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF
cmake --build build-fuzz -j "$JOBS"
(cd build-fuzz && UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j "$JOBS" -L fuzz)
echo "all tests passed"
