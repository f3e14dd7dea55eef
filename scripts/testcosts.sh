#!/usr/bin/env bash
# Writes cmake/testcosts.txt from the costs CTest kept of the last full test run of a tree (the tree's
# folder as $1, build/debug by default): the tests of 20 seconds or more, the longest first.
set -euo pipefail
cd "$(dirname "$0")/.."
costs="${1:-build/debug}/Testing/Temporary/CTestCostData.txt"
[ -f "$costs" ] || { echo "no test costs at $costs: run the tests first" >&2; exit 1; }
{
  sed -n '1,3p' cmake/testcosts.txt
  # CTestCostData.txt: "<name> <runs> <average seconds>" a line, up to the "---" before the failed tests.
  awk '/^---$/ { exit } NF == 3 && $3 >= 20 { printf "%s %d\n", $1, $3 + 0.5 }' "$costs" | sort -k2,2nr
} > cmake/testcosts.txt.new
mv cmake/testcosts.txt.new cmake/testcosts.txt
