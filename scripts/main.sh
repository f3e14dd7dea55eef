#!/usr/bin/env bash
# Set-up, release build, then the host program on its built-in default job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRV_TESTS=OFF >/dev/null
cmake --build build/release
./build/release/tools/drvhost/drvhost "$@"
