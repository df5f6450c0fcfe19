#!/usr/bin/env bash
# Runs a subset of the test suite under valgrind memcheck: constructing, preparing and processing, saving and
# restoring state, switching A/B slots, and building and painting the editor. Fails on any invalid read or write,
# use of uninitialised memory, or a definite leak.
#   usage: scripts/run-memcheck.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
tests="$build/tests/vivoravi_tests"
[ -x "$tests" ] || { echo "run-memcheck: $tests not built" >&2; exit 2; }

filter="${VIVORAVI_MEMCHECK_FILTER:-BlockFrame.*:ProcessorFrame.*:SavedState.*:ABSlots.*:EditorLayout.*:Faceplate.*}"
exec valgrind --tool=memcheck --error-exitcode=3 --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite --track-origins=no --num-callers=30 \
    --suppressions="$root/scripts/memcheck.supp" \
    "$tests" --gtest_filter="$filter"
