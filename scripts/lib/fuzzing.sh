# shellcheck shell=bash
# Sourced by scripts/test and scripts/fuzz: the fuzzers, their seeds and one
# time-boxed run of a fuzzer.

# Each libFuzzer target with its seed folder under tests/fuzz/corpus.
# shellcheck disable=SC2034 # used by the scripts that source this file
fuzzers=(StateFuzzer:state PresetLoaderFuzzer:presets RenderInputFuzzer:render-input)

# fuzz_run NAME CORPUS SECONDS BUILD_DIR
#
# Runs BUILD_DIR's fuzzer NAME over the folder CORPUS, which it grows, for
# SECONDS. Its log goes to BUILD_DIR/NAME.log and any finding (crash-*,
# leak-*, timeout-*, oom-*) into BUILD_DIR. Prints the closing statistics,
# and on a finding the end of the log; returns the fuzzer's exit status.
fuzz_run() {
    local name=$1 corpus=$2 seconds=$3 build_dir=$4
    local log="$build_dir/$name.log" status=0
    echo "-- $name"
    "$build_dir/tests/fuzz/$name" "$corpus" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build_dir/" >"$log" 2>&1 || status=$?
    grep -E '^(stat::|#[0-9]+ +DONE)' "$log" || true
    if [[ $status -ne 0 ]]; then
        tail -n 60 "$log"
        echo "$name failed (exit $status)"
    fi
    return $status
}
