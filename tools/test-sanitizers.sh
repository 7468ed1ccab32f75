#!/usr/bin/env bash
# Builds the program and its tests with Clang, AddressSanitizer and UndefinedBehaviorSanitizer in a build
# folder of its own (build-asan) and runs the whole suite there: leaks reported (only the Firebird
# client's own allocations are suppressed), and each fuzz target for a bounded number of inputs (the INI
# reader and query texts from tests/fuzz/corpus; the price-list readers, .xlsx, .xls and .csv, from the
# importer's test lists, which the SemearListas test writes first). The window
# tests run on Qt's offscreen platform here: the X libraries' own leaks and keymap code are not ours to
# check, and the ordinary run (tools/test.sh) tests the windows under X.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=("${TEST_PACKAGES[@]}" clang-14 libclang-rt-14-dev llvm-14)
install_packages

ASAN_BUILD=${ZELQUIMO_ASAN_BUILD_DIR:-$ROOT/build-asan}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
started=$SECONDS
cmake -S "$ROOT" -B "$ASAN_BUILD" -DBUILD_TESTING=ON -DZELQUIMO_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" "${launcher[@]}"
cmake --build "$ASAN_BUILD" -j"$(nproc)"
built=$SECONDS

# The sanitizer's record of the dynamic thread-local storage that glibc 2.36 hands out (__tls_get_addr) holds
# ranges that are not memory: the leak check crashed scanning one ("Tracer caught signal 11", in
# ScanRangeForPointers at an address below 0x1000) at the exit of tests that had loaded the engine or a Qt
# plugin. Without that record such storage is not scanned, which could only add leak reports, never hide one.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
export ZELQUIMO_TEST_PLATFORM=offscreen
cd "$ASAN_BUILD"
status=0
# TestProcesso starts the program itself under X, to send it signals; it runs in the ordinary suite.
ctest --output-on-failure --schedule-random -j"$(nproc)" -E '^TestProcesso$' || status=$?
echo "Sanitizer build: $((built - started)) s; tests: $((SECONDS - built)) s"
exit $status
