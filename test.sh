#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Exits non-zero on any failure.
#   ./test.sh [ctest arguments]             the normal build, in build/
#   ./test.sh --sanitize [ctest arguments]  built with AddressSanitizer and
#       UndefinedBehaviorSanitizer in build-sanitize/; a memory error, undefined behaviour
#       or a leak in the project's code fails the test that met it
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
configure=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  NIMBARA_BUILD="$NIMBARA_ROOT/build-sanitize"
  configure=(-DNIMBARA_SANITIZE=ON)
  # Leaks are checked when each program ends; tests/lsan.supp names the libraries outside
  # the project whose own leaks are not ours to mend.
  export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$NIMBARA_ROOT/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
nimbara_install_packages
nimbara_build "${configure[@]}"
cd "$NIMBARA_BUILD"
# Widget tests use the offscreen platform; tests that need a session bus start their own.
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "${NIMBARA_JOBS:-$(nproc)}" "$@"
