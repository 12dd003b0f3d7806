"""The benchmark scripts' one way to time a program: best wall time and peak memory of its runs."""
import os
import subprocess
import sys
import time


def measure(argv, repeats, who, ok=(0,)):
    """Best wall time (s) and the largest peak memory (MB) of `repeats` runs of argv; a run that
    exits otherwise than `ok` stops the benchmark, named by `who`, with what the program said."""
    best, peak = float("inf"), 0.0
    for _ in range(repeats):
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        err = child.stderr.read().decode(errors="replace").strip()
        child.stderr.close()
        code = os.waitstatus_to_exitcode(status)
        if code not in ok:
            sys.exit("%s: %s failed (exit %d): %s" % (who, " ".join(argv), code, err))
        best = min(best, elapsed)
        peak = max(peak, usage.ru_maxrss / 1024.0)
    return best, peak
