#!/usr/bin/env python3
# zavrikon-report on the large bench studies: its wall time and peak memory, plain and with a
# standard given (every order judged), beside one reader pass over the same file (File/Open in the
# renderer reads a bus voltage file whole, once); then the bus voltage report at 100 MB and 1 GB
# against bench/report_peer.py, the pandas script a user would write for the same table, with how
# many rows the two print alike.
#
#   report_bench.py BENCH_BUILD BENCH_DATA [PYTHON]
#
# Each run is a child of its own, so its peak memory (max RSS) is its own; the file is read once
# first to warm the page cache, then the best of REPEATS runs is kept (PEER_REPEATS for the peer
# at 1 GB).
import csv
import os
import subprocess
import sys

import timing  # bench/timing.py, beside this script

REPEATS = 5
PEER_REPEATS = 2
# The studies of the side-by-side table: the bus voltage files at 100 MB and at 1 GB.
PEER_STUDIES = ("vsoln_100_padded.csv", "vsoln_1000_padded.csv", "vsoln_1000.csv")


def measure(argv, repeats=REPEATS):
    """Best wall time (s) and the largest peak memory (MB) of `repeats` runs of argv; exit 3 (a row
    exceeds its limits, which a study may well do) counts as a run."""
    return timing.measure(argv, repeats, "report_bench", ok=(0, 3))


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


def warm(path):
    with open(path, "rb") as f:
        while f.read(1 << 20):
            pass


def figures(path):
    """The rows of a report CSV by key: THD, largest order and share, as printed."""
    with open(path, newline="", encoding="latin-1") as f:
        return {r["key"]: (r["thd_percent"], r["largest_order"], r["largest_percent"]) for r in csv.DictReader(f)}


def against_peer(report, data, python):
    """The bus voltage report beside the pandas peer at 100 MB and 1 GB. Every run is timed before
    any output is read back: a child forked from a larger parent would count its pages as its own."""
    peer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report_peer.py")
    print("\nzavrikon-report against pandas (%s): the THD table of a bus voltage file, load average %.2f %.2f %.2f"
          % (os.path.basename(peer), *os.getloadavg()))
    print("%-24s %7s %7s %9s %9s %9s %9s %7s %11s" % ("study", "MB", "rows", "ours", "memory", "pandas", "memory",
                                                   "ratio", "rows alike"))
    runs = []
    for name in PEER_STUDIES:
        path = os.path.join(data, name)
        if not os.path.isfile(path):
            runs.append((name, None))
            continue
        warm(path)
        size = os.path.getsize(path) / 1e6
        ours_out = os.path.join(data, "report_out_%s" % name)
        peer_out = os.path.join(data, "report_peer_out_%s" % name)
        ours = measure([report, "--kind", "vsoln", path, "-o", ours_out])
        theirs = measure([python, peer, path, peer_out], PEER_REPEATS if size > 500 else REPEATS)
        runs.append((name, (size, ours, theirs, ours_out, peer_out)))
    for name, run in runs:
        if not run:
            print("%-24s missing (make bench-data writes it)" % name)
            continue
        size, (seconds, mb), (peer_seconds, peer_mb), ours_out, peer_out = run
        ours, theirs = figures(ours_out), figures(peer_out)
        alike = sum(1 for k, v in ours.items() if theirs.get(k) == v)
        print("%-24s %7.1f %7d %7.3f s %6.1f MB %7.3f s %6.1f MB %6.1fx %5d of %d"
              % (name, size, len(ours), seconds, mb, peer_seconds, peer_mb, peer_seconds / seconds, alike,
                 max(len(ours), len(theirs))))
        os.remove(ours_out)
        os.remove(peer_out)
    print("(best of %d, the peer %d at 1 GB; the peer sums in double precision, the report as the chart does)"
          % (REPEATS, PEER_REPEATS))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: report_bench.py BENCH_BUILD BENCH_DATA [PYTHON]")
    build, data = sys.argv[1], sys.argv[2]
    python = sys.argv[3] if len(sys.argv) == 4 else "/usr/bin/python3"
    report = os.path.join(build, "zavrikon-report")
    render = os.path.join(build, "zavrikon-render")
    print("\nzavrikon-report: one pass over each 100 MB study (best of %d, page cache warm), load average"
          " %.2f %.2f %.2f" % (REPEATS, *os.getloadavg()))
    print("%-28s %7s %7s %10s %12s %14s %12s" % ("study", "MB", "rows", "plain", "peak memory", "with limits",
                                                "peak memory"))
    vsoln = None
    for kind in ("vsoln", "isoln", "zsoln"):
        path = study(data, kind)
        if not path:
            print("%-28s missing (make bench-data writes it)" % ("%s_100*.csv" % kind))
            continue
        warm(path)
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
    against_peer(report, data, python)


if __name__ == "__main__":
    main()
