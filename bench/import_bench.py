#!/usr/bin/env python3
# zavrikon-import on large OpenDSS exports beside its pandas peer (bench/import_peer.py): one
# 100 MB harmonicT export, then two, made into a bus voltage file (the last solve of each,
# conductor 1), each as the best of REPEATS runs with the page cache warm. Prints the wall time,
# the rate over the exports' bytes, the peak memory, the ratio to the peer, and the load average
# the figures were taken under.
#
#   import_bench.py BENCH_BUILD BENCH_DATA [PYTHON]
import os
import sys

import timing  # bench/timing.py, beside this script

REPEATS = 5
TARGET_RATE = 1000.0  # MB/s
TARGET_RATIO = 4.0


def measure(argv):
    """Best wall time (s) and the largest peak memory (MB) of REPEATS runs of argv."""
    return timing.measure(argv, REPEATS, "import_bench")


def records(path, header_lines=4):
    with open(path, "rb") as f:
        return sum(1 for _ in f) - header_lines


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: import_bench.py BENCH_BUILD BENCH_DATA [PYTHON]")
    build, data = sys.argv[1], sys.argv[2]
    python = sys.argv[3] if len(sys.argv) == 4 else "/usr/bin/python3"
    importer = os.path.join(build, "zavrikon-import")
    peer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "import_peer.py")
    exports = [os.path.join(data, name) for name in ("export_100.csv", "export_100_b.csv")]
    for path in exports:
        if not os.path.isfile(path):
            sys.exit("import_bench: %s is missing (make bench-data writes it)" % path)
        with open(path, "rb") as f:  # warm the cache
            while f.read(1 << 20):
                pass
    out = os.path.join(data, "import_out.csv")
    peer_out = os.path.join(data, "import_peer_out.csv")
    print("\nzavrikon-import against pandas (%s), best of %d, load average %.2f %.2f %.2f"
          % (os.path.basename(peer), REPEATS, *os.getloadavg()))
    print("%-12s %8s %10s %9s %9s %10s %9s %7s" % ("exports", "MB", "import", "MB/s", "memory", "pandas", "memory",
                                                   "ratio"))
    missed = []
    for count in (1, 2):
        inputs = exports[:count]
        size = sum(os.path.getsize(p) for p in inputs) / 1e6
        seconds, mb = measure([importer, "vsoln", "-o", out] + inputs)
        peer_seconds, peer_mb = measure([python, peer, peer_out] + inputs)
        if records(out) != records(peer_out):
            sys.exit("import_bench: the importer wrote %d records, the peer %d" % (records(out), records(peer_out)))
        rate, ratio = size / seconds, peer_seconds / seconds
        print("%-12s %8.1f %8.3f s %9.0f %6.1f MB %8.3f s %6.1f MB %6.1fx"
              % ("%d x 100 MB" % count, size, seconds, rate, mb, peer_seconds, peer_mb, ratio))
        if rate < TARGET_RATE:
            missed.append("%d export(s): %.0f MB/s, under %.0f" % (count, rate, TARGET_RATE))
        if ratio < TARGET_RATIO:
            missed.append("%d export(s): %.1fx pandas, under %.0fx" % (count, ratio, TARGET_RATIO))
    print("Targets (%.0f MB/s, %.0fx pandas): %s" % (TARGET_RATE, TARGET_RATIO, "; ".join(missed) if missed else "met"))
    os.remove(out)
    os.remove(peer_out)


if __name__ == "__main__":
    main()
