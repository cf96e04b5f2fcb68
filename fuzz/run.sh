#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, ASan + UBSan) and runs each one in turn.
#
#   fuzz/run.sh [SECONDS] [HARNESS ...]
#
# SECONDS per harness (default 60); all harnesses unless some are named. Environment:
#   OSTREL_FUZZ_DIR   work directory: build, corpora, findings, logs (default: build-fuzz)
#   OSTREL_FUZZ_RUNS  run this many inputs per harness instead of a time limit
#   OSTREL_FIXTURES   real files for the seed corpora (default: ../shared/fixtures)
# clang and libFuzzer come from Debian's packages (clang, libfuzzer-14-dev) and are installed
# when missing. Exits non-zero when any harness finds a crash, leak of time or memory; the
# input that did it is in $OSTREL_FUZZ_DIR/findings.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${1:-60}
shift || true
HARNESSES=("$@")
[ ${#HARNESSES[@]} -gt 0 ] || HARNESSES=(step_scan record header ifcx step_model geometry)
WORK=${OSTREL_FUZZ_DIR:-$ROOT/build-fuzz}
FIXTURES=${OSTREL_FIXTURES:-$ROOT/../shared/fixtures}

have_libfuzzer() {
    command -v clang++ >/dev/null 2>&1 || return 1
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
        clang++ -x c++ -fsanitize=fuzzer - -o "$WORK/.libfuzzer-check" >/dev/null 2>&1
}

mkdir -p "$WORK"
if ! have_libfuzzer; then
    echo "fuzz: installing clang and libFuzzer (Debian packages clang, libfuzzer-14-dev)"
    APT=(apt-get)
    [ "$(id -u)" = 0 ] || APT=(sudo -n apt-get)
    "${APT[@]}" update -qq && DEBIAN_FRONTEND=noninteractive "${APT[@]}" install -y -qq clang libfuzzer-14-dev >/dev/null
    have_libfuzzer || { echo "fuzz: clang with libFuzzer is not usable" >&2; exit 2; }
fi

PYTHON=$(command -v python3)
CXX=clang++ cmake -S "$ROOT/fuzz" -B "$WORK/build" -G Ninja -DPython_EXECUTABLE="$PYTHON" >/dev/null
cmake --build "$WORK/build" --target $(printf '%s_fuzz ' "${HARNESSES[@]}")

rm -rf "$WORK/seeds"
"$PYTHON" "$ROOT/fuzz/make_corpus.py" "$FIXTURES" "$WORK"

max_len() {
    case "$1" in
        record) echo 4096 ;;
        header) echo 16384 ;;
        geometry | step_model) echo 32768 ;;
        *) echo 65536 ;;
    esac
}

failed=()
mkdir -p "$WORK/findings" "$WORK/logs"
for harness in "${HARNESSES[@]}"; do
    dict="$WORK/dicts/step.dict"
    [ "$harness" = ifcx ] && dict="$WORK/dicts/json.dict"
    limit=(-max_total_time="$SECONDS_EACH")
    [ -n "${OSTREL_FUZZ_RUNS:-}" ] && limit=(-runs="$OSTREL_FUZZ_RUNS")
    mkdir -p "$WORK/corpus/$harness" "$WORK/seeds/$harness"
    log="$WORK/logs/$harness.log"
    echo "fuzz: $harness (${limit[*]})"
    if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 "$WORK/build/${harness}_fuzz" "${limit[@]}" \
        -max_len="$(max_len "$harness")" -timeout=30 -rss_limit_mb=2560 -dict="$dict" -print_final_stats=1 \
        -artifact_prefix="$WORK/findings/$harness-" "$WORK/corpus/$harness" "$WORK/seeds/$harness" >"$log" 2>&1; then
        grep -E "^stat::(number_of_executed_units|peak_rss_mb)|cov: " "$log" | tail -3
    else
        failed+=("$harness")
        echo "fuzz: $harness FAILED; the last lines of $log:"
        tail -40 "$log"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]}; inputs in $WORK/findings" >&2
    exit 1
fi
echo "fuzz: no findings"
