#!/usr/bin/env bash
# Runs every libFuzzer binary fuzz_* of a fuzz build for SECONDS each, starting from its seed
# corpus; a crash input is written to fuzz/regressions/NAME/, which ./run test replays.
# Usage: tools/fuzz.sh FUZZ_BUILD_DIR SECONDS
set -uo pipefail
BUILD=$1; SECONDS_EACH=$2
ROOT=$(cd "$(dirname "$0")/.." && pwd)
status=0
summary=()
for bin in $(find "$BUILD/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort); do
  name=${bin##*/fuzz_}
  work="$BUILD/fuzz/work/$name"
  mkdir -p "$work" "$ROOT/fuzz/regressions/$name"
  echo "== $name: ${SECONDS_EACH} s"
  log="$BUILD/fuzz/$name.log"
  "$bin" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$ROOT/fuzz/regressions/$name/" "$work" "$ROOT/fuzz/corpus/$name" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  corpus=$(find "$work" -type f | wc -l)
  if [ $rc -ne 0 ]; then
    status=1
    tail -40 "$log"
    summary+=("$name: FAILED after ${runs:-?} runs (input kept under fuzz/regressions/$name)")
  else
    summary+=("$name: ${runs:-?} runs, corpus $corpus inputs, no failure")
  fi
done
# The preference store's crash test, with more kills than the everyday suite gives it.
prefs_test=$(find "$BUILD/tests/prefs" -maxdepth 1 -type f -name test_prefs -perm -u+x 2>/dev/null | head -1)
if [ -n "$prefs_test" ]; then
  if SINKHOLE_PREFS_KILLS=200 "$prefs_test" --gtest_filter='PrefsCrashTest.*' >"$BUILD/fuzz/prefs-kills.log" 2>&1; then
    summary+=("prefs: 200 SIGKILLs, every store complete")
  else
    status=1
    tail -20 "$BUILD/fuzz/prefs-kills.log"
    summary+=("prefs: FAILED under 200 SIGKILLs")
  fi
fi
printf '%s\n' "${summary[@]}"
exit $status
