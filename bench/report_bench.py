#!/usr/bin/env python3
# zavrikon-report on the large bench studies: its wall time and peak memory, plain and with a
# standard given (every order judged), beside one reader pass over the same file (File/Open in the
# renderer reads a bus voltage file whole, once).
#
#   report_bench.py BENCH_BUILD BENCH_DATA
#
# Each run is a child of its own, so its peak memory (max RSS) is its own; the file is read once
# first to warm the page cache, then the best of REPEATS runs is kept.
import os
import subprocess
import sys
import time

REPEATS = 5


def measure(argv):
    """Best wall time (s) and the largest peak memory (MB) of REPEATS runs of argv."""
    best, peak = float("inf"), 0.0
    for _ in range(REPEATS):
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        err = child.stderr.read().decode(errors="replace").strip()
        child.stderr.close()
        code = os.waitstatus_to_exitcode(status)
        if code not in (0, 3):  # 3: a row exceeds its limits, which a study may well do
            sys.exit("report_bench: %s failed (exit %d): %s" % (" ".join(argv), code, err))
        best = min(best, elapsed)
        peak = max(peak, usage.ru_maxrss / 1024.0)
    return best, peak


def study(data, kind):
    """The padded 100 MB study of a kind where the generator wrote one, else the bare one."""
    for name in ("%s_100_padded.csv" % kind, "%s_100.csv" % kind):
        path = os.path.join(data, name)
        if os.path.isfile(path) and os.path.getsize(path) > 0:
            return path
    return None


# The limits each kind is judged by in the second run: IEEE 519 at 13.8 kV with the currents at a
# short-circuit ratio of 30 (the branches' TDD against 400 A); a scan has no limits, its resonances
# are described in every run.
STANDARD = {
    "vsoln": ["--standard", "ieee519-2014", "--kv", "13.8", "--isc-il", "30"],
    "isoln": ["--standard", "ieee519-2014", "--kv", "13.8", "--isc-il", "30", "--il", "400"],
    "zsoln": [],
}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: report_bench.py BENCH_BUILD BENCH_DATA")
    build, data = sys.argv[1], sys.argv[2]
    report = os.path.join(build, "zavrikon-report")
    render = os.path.join(build, "zavrikon-render")
    print("\nzavrikon-report: one pass over each 100 MB study (best of %d, page cache warm)" % REPEATS)
    print("%-28s %7s %7s %10s %12s %14s %12s" % ("study", "MB", "rows", "plain", "peak memory", "with limits",
                                                "peak memory"))
    vsoln = None
    for kind in ("vsoln", "isoln", "zsoln"):
        path = study(data, kind)
        if not path:
            print("%-28s missing (make bench-data writes it)" % ("%s_100*.csv" % kind))
            continue
        with open(path, "rb") as f:  # warm the cache
            while f.read(1 << 20):
                pass
        out = subprocess.run([report, "--kind", kind, path, "--format", "csv"], capture_output=True)
        rows = out.stdout.count(b"\n") - 1
        seconds, mb = measure([report, "--kind", kind, path, "-o", os.devnull])
        size = os.path.getsize(path) / 1e6
        judged = "%10.3f s %9.1f MB" % measure([report, "--kind", kind, path, "-o", os.devnull] + STANDARD[kind]) \
            if STANDARD[kind] else "%10s %12s" % ("-", "-")
        print("%-28s %7.1f %7d %8.3f s %9.1f MB %s" % (os.path.basename(path), size, rows, seconds, mb, judged))
        if kind == "vsoln":
            open_seconds, open_mb = measure([render, "--kind", kind, path])
            vsoln = (os.path.basename(path), seconds, open_seconds, open_mb, size)
    print("with limits: %s" % "; ".join("%s %s" % (k, " ".join(v)) for k, v in STANDARD.items() if v))
    if vsoln:
        name, seconds, open_seconds, open_mb, size = vsoln
        print("One reader pass over %s, File/Open in the renderer (format check, bus list, Add dialog):"
              " %.3f s, %.1f MB" % (name, open_seconds, open_mb))
        print("The report takes %.2f times one reader pass (%.0f MB/s against %.0f MB/s)"
              % (seconds / open_seconds, size / seconds, size / open_seconds))


if __name__ == "__main__":
    main()
