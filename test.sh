#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build,
# then the engine and CLI again under AddressSanitizer and UBSan, then the
# engine's tests under ThreadSanitizer (entries are compressed and decoded
# on worker threads).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
movrel_install_packages

export QT_QPA_PLATFORM=offscreen
# every outside program the tests compare against is installed above: a
# missing one fails its test instead of leaving the check out
export MOVREL_REQUIRE_TOOLS=1
movrel_build build
movrel_build build-asan -DMOVREL_SANITIZE=ON -DMOVREL_ENGINE_ONLY=ON -DMOVREL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
movrel_build build-tsan -DMOVREL_TSAN=ON -DMOVREL_ENGINE_ONLY=ON -DMOVREL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

status=0
echo "== tests (build) =="
ctest --test-dir build --output-on-failure -j "$(nproc)" || status=1
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan) =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)" || status=1
echo "== engine tests under ThreadSanitizer (build-tsan) =="
# The engine's own tests: the CLI and self-extractor tests run other
# programs, whose threads this build does not see.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -E '^(Cli|Sfx)' || status=1
exit $status
