#!/usr/bin/python3
# The report's web page of a 30,000-bus study: how long zavrikon-report takes to write it, how
# large it is, and how long headless Chromium takes to open it (from navigation to the load event,
# and to the first paint of the page's content after it), best of REPEATS.
#
#   page_bench.py BENCH_BUILD BENCH_DATA
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
import page_test  # noqa: E402  (the browser tests' DevTools driver)

REPEATS = 3
BUSES_MB = 47  # zavrikon-gen's vsoln of orders 1 to 25 at this size holds 30,080 buses
OPTIONS = ["--kv", "13.8", "--isc-il", "30"]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: page_bench.py BENCH_BUILD BENCH_DATA")
    build, data = sys.argv[1], sys.argv[2]
    study = os.path.join(data, "vsoln_30000_buses.csv")
    if not os.path.isfile(study):
        subprocess.run([os.path.join(build, "zavrikon-gen"), "vsoln", str(BUSES_MB), study + ".part", "bare", "25"],
                       check=True, stdout=subprocess.DEVNULL)
        os.rename(study + ".part", study)
    with open(study) as f:
        title = f.readline().strip()
    page = os.path.abspath(os.path.join(data, "vsoln_30000_buses.html"))
    best_write = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        r = subprocess.run([os.path.join(build, "zavrikon-report"), study] + OPTIONS + ["-o", page],
                           stderr=subprocess.PIPE, text=True)
        best_write = min(best_write, time.perf_counter() - start)
        if r.returncode not in (0, 3):
            sys.exit("page_bench: the report failed: " + r.stderr)
    best_load = best_paint = float("inf")
    for _ in range(REPEATS):
        with tempfile.TemporaryDirectory(prefix="zavrikon-page-bench-") as profile:
            b = page_test.Browser(profile)
            try:
                target = b.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
                b.session = b.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                   session=False)["sessionId"]
                b.page_url = "file://" + page
                b.send("Page.enable")
                b.send("Emulation.setDeviceMetricsOverride", {"width": 1280, "height": 900, "deviceScaleFactor": 1,
                                                              "mobile": False})
                start = time.perf_counter()
                b.send("Page.navigate", {"url": b.page_url})
                b.wait_for("Page.loadEventFired")
                loaded = time.perf_counter() - start
                # A frame drawn after the load: the page is on the screen.
                b.send("Page.captureScreenshot", {"format": "png"})
                painted = time.perf_counter() - start
            finally:
                b.close()
        best_load, best_paint = min(best_load, loaded), min(best_paint, painted)
    print("report page of %s (%s, %.1f MB):" % (os.path.basename(study), title, os.path.getsize(study) / 1e6))
    print("  zavrikon-report --format html  %.2f s, page %.1f MB" % (best_write, os.path.getsize(page) / 1e6))
    print("  headless Chromium: load event %.2f s, first screenshot %.2f s (goal: under 2 s)" % (best_load, best_paint))


if __name__ == "__main__":
    main()
