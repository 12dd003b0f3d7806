#!/usr/bin/env bash
# Runs every fuzz target at once for a bounded time, seeded from the fixtures, the examples and the
# regression corpus; every input that fails lands in fuzz/regressions/TARGET/, which `make test`
# replays. Prints the executions of each target and exits non-zero when anything failed.
#
# usage: fuzz/run.sh BUILD_DIR [SECONDS] [JOBS_PER_TARGET] [TARGET ...]
set -uo pipefail

build=$(cd "${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS] [JOBS] [TARGET ...]}" && pwd)
seconds=${2:-60}
jobs=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
root=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(textinput readers commands metafile import report)
work=$root/fuzz/corpus-work
# Every input becomes a file or two: on a RAM disk the fuzzers are not held up by the disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

seeds() {
    case $1 in
        textinput) echo "$root/fuzz/seeds/textinput" ;;
        metafile) echo "$root/fuzz/seeds/metafile" ;;
        import) echo "$root/tests/data" ;;
        *) echo "$root/tests/data $root/examples" ;;
    esac
}
dict() {
    case $1 in
        metafile) echo "$root/fuzz/wmf.dict" ;;
        import) echo "$root/fuzz/export.dict" ;;
        *) echo "$root/fuzz/data.dict" ;;
    esac
}
maxlen() { [ "$1" = metafile ] && echo 16384 || echo 8192; }

declare -A before
for t in "${targets[@]}"; do
    [ -x "$build/fuzz_$t" ] || { echo "fuzz/run.sh: $build/fuzz_$t is not built" >&2; exit 2; }
    mkdir -p "$work/$t" "$work/logs/$t" "$root/fuzz/regressions/$t"
    rm -f "$work/logs/$t"/fuzz-*.log
    before[$t]=$(ls "$root/fuzz/regressions/$t" | sort)
    # The corpus directory comes first: libFuzzer adds what it finds there, never to the seeds.
    # shellcheck disable=SC2046
    (cd "$work/logs/$t" &&
        UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz_$t" -jobs="$jobs" -workers="$jobs" \
            -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len="$(maxlen "$t")" \
            -print_final_stats=1 -dict="$(dict "$t")" \
            -artifact_prefix="$root/fuzz/regressions/$t/" \
            "$work/$t" "$root/fuzz/regressions/$t" $(seeds "$t") >/dev/null 2>&1) &
done
wait

status=0
total=0
printf '%-10s %14s  %s\n' target executions result
for t in "${targets[@]}"; do
    runs=0
    for log in "$work/logs/$t"/fuzz-*.log; do
        [ -f "$log" ] || continue
        n=$(grep -h 'stat::number_of_executed_units:' "$log" | tail -1 | awk '{print $2}')
        runs=$((runs + ${n:-0}))
    done
    total=$((total + runs))
    new=$(comm -13 <(echo "${before[$t]}") <(ls "$root/fuzz/regressions/$t" | sort) | grep -v '^$' || true)
    if [ "$runs" -eq 0 ]; then
        status=1
        printf '%-10s %14d  FAILED: it did not run (logs in %s)\n' "$t" "$runs" "$work/logs/$t"
    elif [ -n "$new" ] || grep -qs -e '==ERROR' -e 'ERROR: libFuzzer' -e 'fuzz check failed' -e 'runtime error:' -e '^SUMMARY:' "$work/logs/$t"/fuzz-*.log; then
        status=1
        printf '%-10s %14d  FAILED: %s (logs in %s)\n' "$t" "$runs" "$(echo $new)" "$work/logs/$t"
    else
        printf '%-10s %14d  ok\n' "$t" "$runs"
    fi
done
printf '%-10s %14d\n' all "$total"
exit $status
