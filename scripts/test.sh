#!/usr/bin/env bash
# Set-up, sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer), then every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDRV_SANITIZE=ON -DDRV_TESTS=ON >/dev/null
# DRV_JOBS sets the parallel compile and test jobs (default: ninja's own for the build, two more than the
# cores for the tests, whose host runs wait on one another and on their children part of the time).
cmake --build build/debug ${DRV_JOBS:+-j "$DRV_JOBS"}
# The tests' temporary files (their stores, registries and the host's state folders) go to a folder of
# this run on a memory file system, where the system has one and TMPDIR names no other place: the stores
# sync every write, and on a disk the tests spent most of their time waiting for those syncs.
if [ -z "${TMPDIR:-}" ] && [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
  TMPDIR="$(mktemp -d /dev/shm/drvtest.XXXXXX)"
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir build/debug --output-on-failure -j "${DRV_JOBS:-$(( $(nproc) + 2 ))}"
