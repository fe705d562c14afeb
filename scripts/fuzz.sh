#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/, then runs each for a number of seconds, starting
# from its seeds in tests/data/fuzz/<target>/. Installs clang when it is missing (the normal
# build does not need it).
#   scripts/fuzz.sh [seconds per target (default 60)] [target...]   e.g. scripts/fuzz.sh 10 jobstatus
# New inputs gather in build-fuzz/corpus/<target>/ (the seeds stay as they are); an input that
# crashes, leaks or breaks a target's property is kept in build-fuzz/findings/<target>/ and
# makes the script fail.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
seconds="${1:-60}"
shift || true

nimbara_install_packages
nimbara_install_packages clang libclang-rt-dev
NIMBARA_BUILD="$NIMBARA_ROOT/build-fuzz"
# The compiler is read when the build folder is first configured.
CXX=clang++ NIMBARA_TARGET=nimbara_fuzz nimbara_build \
  -DNIMBARA_FUZZ=ON -DNIMBARA_BUILD_TESTS=OFF -DNIMBARA_BUILD_BENCH=OFF

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$NIMBARA_ROOT"/fuzz/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name#fuzz_}")
  done
fi

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$NIMBARA_BUILD"
failed=()
printf '%-18s %12s %10s  %s\n' target runs "exec/s" result
for target in "${targets[@]}"; do
  mkdir -p "corpus/$target" "findings/$target" logs
  result=clean
  # -timeout: one input that takes longer than this is a finding (a parser that hangs).
  if ! "fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="findings/$target/" "corpus/$target" "$NIMBARA_ROOT/tests/data/fuzz/$target" \
      >"logs/$target.log" 2>&1; then
    result="FINDING: see build-fuzz/logs/$target.log and build-fuzz/findings/$target/"
    failed+=("$target")
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "logs/$target.log")"
  speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "logs/$target.log")"
  printf '%-18s %12s %10s  %s\n' "$target" "${runs:-?}" "${speed:-?}" "$result"
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "Findings in: ${failed[*]}" >&2
  exit 1
fi
