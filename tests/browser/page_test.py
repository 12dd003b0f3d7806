#!/usr/bin/python3
"""The report's web page in a real browser: headless Chromium, driven over its DevTools protocol
through a pipe (--remote-debugging-pipe: no port, no package beyond Python's own), loads the page
from file:// with every request but the page's own blocked and counted, and checks: no console
error, no request attempted, every table sorted by a mouse click and by Enter and Space on a
focused header in the order the rows' CSV gives (aria-sort kept right), every chart present and
drawn in a screenshot, and in print no chart cut across pages and the link's file named. It leaves a screenshot of the whole page at 1280 px wide beside the page.

  page_test.py REPORT OUTDIR NAME [CHARTS] -- REPORT-ARGS...

Exit 0 when all holds; 1 with the reasons otherwise (a missing Chromium included: never a pass).
"""
import base64
import csv
import functools
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TIMEOUT = 60


class Browser:
    def __init__(self, profile):
        exe = shutil.which("chromium")
        if not exe:
            raise SystemExit("page_test: headless Chromium (Debian's chromium) is needed: not found")
        to_child, self.out = os.pipe()
        self.inp, from_child = os.pipe()
        args = [exe, "--headless", "--disable-gpu", "--hide-scrollbars", "--no-first-run", "--mute-audio",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-default-apps", "--disable-extensions", "--host-resolver-rules=MAP * ~NOTFOUND",
                "--user-data-dir=" + profile, "--window-size=1280,900", "--remote-debugging-pipe", "about:blank"]
        if os.getuid() == 0:
            args.insert(1, "--no-sandbox")

        def fds():
            os.dup2(to_child, 3)
            os.dup2(from_child, 4)

        self.proc = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=fds, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child)
        os.close(from_child)
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.results = {}
        self.session = None
        self.page_url = None

    def _read(self):
        while b"\0" not in self.buf:
            chunk = os.read(self.inp, 1 << 20)
            if not chunk:
                raise SystemExit("page_test: Chromium closed its pipe")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def post(self, method, params=None, session=True):
        """Sends a command; its number, to wait for its answer by."""
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        os.write(self.out, json.dumps(msg).encode() + b"\0")
        return self.next_id

    def pump(self):
        """Takes one message: an answer is kept, an event logged; a paused request is let through
        when it is the page's own and failed otherwise (neither answer waited for)."""
        m = self._read()
        if "id" in m:
            self.results[m["id"]] = m
            return
        self.events.append(m)
        if m.get("method") == "Fetch.requestPaused":
            p = m["params"]
            if p["request"]["url"] == self.page_url:
                self.post("Fetch.continueRequest", {"requestId": p["requestId"]})
            else:
                self.post("Fetch.failRequest", {"requestId": p["requestId"], "errorReason": "BlockedByClient"})

    def send(self, method, params=None, session=True):
        n = self.post(method, params, session)
        deadline = time.time() + TIMEOUT
        while n not in self.results:
            if time.time() > deadline:
                raise SystemExit("page_test: no answer to " + method)
            self.pump()
        m = self.results.pop(n)
        if "error" in m:
            raise SystemExit("page_test: %s: %s" % (method, m["error"]))
        return m.get("result", {})

    def wait_for(self, method):
        deadline = time.time() + TIMEOUT
        while not any(e.get("method") == method for e in self.events):
            if time.time() > deadline:
                raise SystemExit("page_test: no " + method)
            self.pump()

    def js(self, expr):
        r = self.send("Runtime.evaluate", {"expression": expr, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in r:
            raise SystemExit("page_test: script failed: %s" % r["exceptionDetails"])
        return r["result"].get("value")

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except SystemExit:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def png_pixels(data):
    """(width, height, rows of RGB triples) of an 8-bit RGB or RGBA PNG without interlace."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and color in (2, 6) and interlace == 0, "a PNG of another layout"
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    bpp = 3 if color == 2 else 4
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows


def sort_key(value, numeric):
    """As the page's script takes a cell: empty last, numbers as numbers, a text among numbers after them."""
    v = value.strip()
    if v == "":
        return (2, 0)
    if numeric:
        try:
            x = float(v)
            if x == x and abs(x) != float("inf"):
                return (0, x)
        except ValueError:
            pass
        return (1, v)
    return (0, v)


def expected_order(keys, values, numeric, descending):
    """The order a sort must give the rows `keys` (as they stand): by the CSV's value of each,
    rising or falling, empty cells last either way, rows that compare equal as they stood."""
    def cmp(i, j):
        a, b = sort_key(values[keys[i]], numeric), sort_key(values[keys[j]], numeric)
        if a[0] != b[0]:
            return a[0] - b[0]
        c = (a[1] > b[1]) - (a[1] < b[1])
        if descending and a[0] != 2:
            c = -c
        return c or i - j
    return [keys[i] for i in sorted(range(len(keys)), key=functools.cmp_to_key(cmp))]


ROWS_JS = """(function(t){var tb=document.querySelectorAll('table.items')[t].tBodies[0];
return Array.prototype.map.call(tb.rows,function(r){return Array.prototype.map.call(r.cells,function(c){
return c.hasAttribute('data-v')?c.getAttribute('data-v'):c.textContent;});});})(%d)"""

SORTS_JS = """(function(t){var h=document.querySelectorAll('table.items')[t].tHead.rows[0].cells;
return Array.prototype.map.call(h,function(c){return c.getAttribute('aria-sort');});})(%d)"""


def center_of(b, selector, index):
    return b.js("""(function(){var e=document.querySelectorAll(%s)[%d];
      if(e.closest('details'))e.closest('details').open=true;
      e.scrollIntoView({block:'center'});var r=e.getBoundingClientRect();
      return [r.left+r.width/2,r.top+r.height/2];})()""" % (json.dumps(selector), index))


def click(b, x, y):
    for kind in ("mousePressed", "mouseReleased"):
        b.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})


def press(b, key):
    code, vk, text = {"Enter": ("Enter", 13, "\r"), " ": ("Space", 32, " ")}[key]
    b.send("Input.dispatchKeyEvent", {"type": "keyDown", "key": key, "code": code, "windowsVirtualKeyCode": vk,
                                      "text": text})
    b.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code, "windowsVirtualKeyCode": vk})


def check_sorting(b, rows, failures):
    """Each table sorted by each column: a click (rising), a click (falling), then Enter and Space
    on the focused header. Each row of the page is found in the CSV by its cells, and the order the
    sort must give is worked out from the CSV's values."""
    tables = b.js("document.querySelectorAll('table.items').length")
    first_header = 0
    for t in range(tables):
        names = b.js("Array.prototype.map.call(document.querySelectorAll('table.items')[%d].tHead.rows[0].cells,"
                     "function(c){return [c.getAttribute('data-name'),c.getAttribute('data-type')==='number'];})" % t)
        shown = [n for n, _ in names]

        def csv_row(cells):
            found = [r for r in rows if all(r.get(n) == c for n, c in zip(shown, cells) if n in r)]
            return found[0] if found else None

        start = b.js(ROWS_JS % t)
        missing = [cells[:2] for cells in start if csv_row(cells) is None]
        if missing:
            failures.append("table %d: rows not in the CSV: %s" % (t, missing[:4]))
            continue
        for col, (name, numeric) in enumerate(names):
            if name not in rows[0]:
                continue
            for how, descending in [("click", False), ("click", True), ("Enter", False), (" ", True)]:
                before = [tuple(c) for c in b.js(ROWS_JS % t)]
                values = {cells: csv_row(list(cells))[name] for cells in before}
                header = first_header + col
                if how == "click":
                    x, y = center_of(b, "table.items thead th", header)
                    click(b, x, y)
                else:
                    b.js("document.querySelectorAll('table.items thead th')[%d].focus()" % header)
                    if b.js("document.activeElement===document.querySelectorAll('table.items thead th')[%d]"
                            % header) is not True:
                        failures.append("table %d column %s: its header takes no focus" % (t, name))
                    press(b, how)
                after = [tuple(c) for c in b.js(ROWS_JS % t)]
                want = expected_order(before, values, numeric, descending)
                what = "table %d by %s %s (%s)" % (t, name, "falling" if descending else "rising",
                                                   "click" if how == "click" else repr(how))
                if after != want:
                    failures.append("%s: rows %s, the CSV gives %s" % (what, [a[:3] for a in after[:6]],
                                                                        [w[:3] for w in want[:6]]))
                sorts = b.js(SORTS_JS % t)
                want_sorts = [("descending" if descending else "ascending") if c == col else None
                              for c in range(len(sorts))]
                if sorts != want_sorts:
                    failures.append("%s: aria-sort %s" % (what, sorts))
        first_header += len(names)


def check_charts(b, expected, failures):
    n = b.js("document.querySelectorAll('figure.chart svg').length")
    if expected is not None and n != expected:
        failures.append("%d charts, not %d" % (n, expected))
    for i in range(n):
        box = b.js("""(function(){var s=document.querySelectorAll('figure.chart svg')[%d];s.scrollIntoView();
          var r=s.getBoundingClientRect();return [r.left+window.scrollX,r.top+window.scrollY,r.width,r.height];})()""" % i)
        shot = b.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True,
                                                 "clip": {"x": box[0], "y": box[1], "width": box[2],
                                                          "height": box[3], "scale": 1}})
        w, h, px = png_pixels(base64.b64decode(shot["data"]))
        ink = sum(1 for row in px for p in row if p != (255, 255, 255))
        colours = {p for row in px for p in row}
        if (w, h) != (560, 440) or ink < w * h // 50 or len(colours) < 3:
            failures.append("chart %d: %dx%d, %d pixels not white, %d colours: blank or cut" % (i, w, h, ink,
                                                                                              len(colours)))


def check_print(b, failures):
    """Printed: no chart cut across pages, and the download link shows its file's name as text."""
    b.send("Emulation.setEmulatedMedia", {"media": "print"})
    got = b.js("""(function(){var f=document.querySelectorAll('figure.figure'),a=document.querySelector('a[download]');
      return [Array.prototype.every.call(f,function(e){return getComputedStyle(e).breakInside==='avoid';}),
              getComputedStyle(a,'::after').content, a.getAttribute('download')];})()""")
    b.send("Emulation.setEmulatedMedia", {"media": ""})
    if got[0] is not True:
        failures.append("printed, a chart may be cut across pages")
    if got[2] not in got[1]:
        failures.append("printed, the link shows %s, not its file's name %s" % (got[1], got[2]))


def main():
    argv = sys.argv[1:]
    if "--" not in argv or len(argv[:argv.index("--")]) < 3:
        raise SystemExit(__doc__)
    head, report_args = argv[:argv.index("--")], argv[argv.index("--") + 1:]
    report, outdir, name = head[:3]
    charts = int(head[3]) if len(head) > 3 else None
    os.makedirs(outdir, exist_ok=True)
    page = os.path.abspath(os.path.join(outdir, name + ".html"))
    r = subprocess.run([report] + report_args + ["--format", "html", "-o", page], capture_output=True, text=True)
    if r.returncode not in (0, 3) or not os.path.exists(page):
        raise SystemExit("page_test: the report exited %d: %s" % (r.returncode, r.stderr))
    failures = []
    with tempfile.TemporaryDirectory(prefix="zavrikon-browser-") as profile:
        b = Browser(profile)
        try:
            target = b.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
            b.session = b.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                               session=False)["sessionId"]
            b.page_url = "file://" + page
            for domain in ("Runtime.enable", "Log.enable", "Page.enable", "Network.enable"):
                b.send(domain)
            b.send("Fetch.enable", {"patterns": [{"urlPattern": "*"}]})
            b.send("Emulation.setDeviceMetricsOverride", {"width": 1280, "height": 900, "deviceScaleFactor": 1,
                                                          "mobile": False})
            b.send("Page.navigate", {"url": b.page_url})
            b.wait_for("Page.loadEventFired")
            # The page's CSV, as the download link holds it.
            href = b.js("document.querySelector('a[download]').getAttribute('href')")
            rows = list(csv.DictReader(io.StringIO(base64.b64decode(href.split(",", 1)[1]).decode())))
            # The page as it opens, before any sort.
            metrics = b.send("Page.getLayoutMetrics")["cssContentSize"]
            shot = b.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True,
                                                     "clip": {"x": 0, "y": 0, "width": 1280,
                                                              "height": min(metrics["height"], 16000), "scale": 1}})
            with open(os.path.join(outdir, name + ".png"), "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            check_sorting(b, rows, failures)
            check_charts(b, charts, failures)
            check_print(b, failures)
            # Anything the page asked for besides itself, and anything it said was wrong.
            for e in b.events:
                m, p = e.get("method"), e.get("params", {})
                if m == "Network.requestWillBeSent" and p["request"]["url"] != b.page_url:
                    failures.append("a request: " + p["request"]["url"][:120])
                elif m == "Fetch.requestPaused" and p["request"]["url"] != b.page_url:
                    failures.append("a request (blocked): " + p["request"]["url"][:120])
                elif m == "Runtime.exceptionThrown":
                    failures.append("an exception: %s" % p["exceptionDetails"].get("text"))
                elif m == "Runtime.consoleAPICalled" and p["type"] in ("error", "assert", "warning"):
                    failures.append("console %s: %s" % (p["type"], [a.get("value") for a in p["args"]]))
                elif m == "Log.entryAdded" and p["entry"]["level"] in ("error", "warning"):
                    failures.append("log %s: %s" % (p["entry"]["level"], p["entry"]["text"]))
        finally:
            b.close()
    if failures:
        print("page_test: %s:\n  " % page + "\n  ".join(failures))
        return 1
    print("page_test: %s: sorted, drawn, nothing fetched; screenshot %s" % (page, os.path.join(outdir, name + ".png")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
