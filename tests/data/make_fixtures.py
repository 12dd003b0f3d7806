#!/usr/bin/env python3
# Writes the constructed OpenDSS monitor exports of tests/data (the real ones are copied, see
# README), as OpenDSS writes an export (its Monitor.TranslateToCSV):
# - the frequency rounded to a whole number, the order with five decimals, every value as Delphi's
#   Format('%-.6g') writes it (six significant digits, an exponent as E-009);
# - EPRI's own build: the header and the rows joined by ", ", lines ended by CRLF; DSS C-API's:
#   the header joined by "," (its TStringList.CommaText), the rows by ", ", lines ended by LF;
# - each solve begins with the power flow's row at order 1 (sampled before any harmonic is
#   solved), then the harmonics in the order they were solved: ascending for a scan of every
#   order of the spectra in use, the user's own order for a list given with `set harmonics=`.
#
#   make_fixtures.py DIRECTORY
import cmath
import math
import os
import sys


def delphi_g(v):
    text = "%.6g" % v
    if "e" not in text:
        return text
    mantissa, exponent = text.split("e")
    e = int(exponent)
    return "%sE%s%03d" % (mantissa, "-" if e < 0 else "+", abs(e))


def polar(z):
    return abs(z), math.degrees(cmath.phase(z))


def row(freq, order, values):
    return ", ".join(["%d" % round(freq), "%.5f" % order] + [delphi_g(v) for v in values])


def write(path, header, rows, style):
    sep_header, end = (", ", "\r\n") if style == "epri" else (",", "\n")
    with open(path, "w", newline="") as f:
        f.write(sep_header.join(header) + end)
        for r in rows:
            f.write(r + end)


def header(conductors):
    h = ["Freq", "Harmonic"]
    h += sum([["V%d" % k, "VAngle%d" % k] for k in range(1, conductors + 1)], [])
    h += sum([["I%d" % k, "IAngle%d" % k] for k in range(1, conductors + 1)], [])
    return h


# ---- A frequency scan: a 12.47 kV feeder, the scan source (1 A, positive sequence) at the
# capacitor's bus, which resonates with the source and line near order 11.
R_SRC, X_SRC = 0.10, 1.50   # ohm at 60 Hz
R_LINE, X_LINE = 0.30, 0.64
X_CAP = 259.2               # 600 kvar at 12.47 kV
R_LOAD = 51.8               # 3 MW


def network(h):
    skin = math.sqrt(h)
    z_src = complex(R_SRC * skin, X_SRC * h)
    z_line = complex(R_LINE * skin, X_LINE * h)
    y_cap = 1 / complex(0, -X_CAP / h)
    z_cap = 1 / (y_cap + 1 / (z_line + z_src) + 1 / R_LOAD)
    return z_cap, z_cap * z_src / (z_line + z_src), z_line


def scan_orders():
    orders = [k / 2 for k in range(3, 51)] + [14 / 3, 22 / 3]
    return sorted(float("%.5f" % o) for o in orders)


def scan(directory):
    cap_rows, sub_rows = [], []
    # The power flow: the feeder at 7.2 kV to neutral carrying its load and the bank.
    cap_rows.append(row(60, 1, [7181.52, -1.28642, 7181.52, -121.286, 7181.52, 118.714,
                                139.417, 9.86452, 139.417, -110.135, 139.417, 129.865]))
    sub_rows.append(row(60, 1, [7195.06, -0.414261, 139.417, 9.86452]))
    for h in scan_orders():
        z_cap, z_sub, z_line = network(h)
        v_cap, a_cap = polar(z_cap)
        v_sub, a_sub = polar(z_sub)
        i_line, a_line = polar((z_sub - z_cap) / z_line)  # the line's current towards the capacitor
        cap = []
        for shift in (0, -120, 120):  # a positive-sequence source holds its conductors apart
            cap += [v_cap, wrap(a_cap + shift)]
        currents = []
        for shift in (0, -120, 120):
            currents += [i_line, wrap(a_line + shift)]
        cap_rows.append(row(60 * h, h, cap + currents))
        sub_rows.append(row(60 * h, h, [v_sub, a_sub, i_line, a_line]))
    write(os.path.join(directory, "scan_Mon_cap_1.csv"), header(3), cap_rows, "epri")
    write(os.path.join(directory, "scan_Mon_sub_1.csv"), header(1), sub_rows, "capi")


def wrap(a):
    a = math.fmod(a, 360.0)
    return a - 360 if a > 180 else a + 360 if a < -180 else a


# ---- A harmonicT study solved twice, its harmonics listed out of order (set harmonics=[1 5 7 11
# 13 15 3 9]), at a bus with a six-pulse drive: one conductor's current is the drive's, the third
# conductor feeds nothing (0 A at the fundamental, rounding above it).
def feeder(directory):
    orders = [1, 5, 7, 11, 13, 15, 3, 9]
    rows = []
    for solve, load in enumerate((1.0, 0.6)):
        for h in orders:
            if h == 1:
                v = [7200 * (1 - 0.01 * load)] * 3
                i = [300 * load, 300 * load, 0.0]
            else:
                v = [7200 * 0.03 * load / h * (1 + 0.1 * k) for k in range(3)]
                i = [300 * load / h * (0.9 if h % 3 else 0.02), 300 * load / h * (0.8 if h % 3 else 0.01),
                     1.7e-16 * (1 + 0.3 * (h % 4))]
            angles = [(-30 * h + 7 * solve + 120 * k * (1 if h % 3 == 1 else -1)) for k in range(3)]
            values = []
            for k in range(3):
                values += [v[k], wrap(angles[k])]
            for k in range(3):
                values += [i[k], wrap(angles[k] - 25) if i[k] else 0.0]
            rows.append(row(60 * h, h, values))
    write(os.path.join(directory, "feeder_Mon_drive_1.csv"), header(3), rows, "epri")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_fixtures.py DIRECTORY")
    scan(sys.argv[1])
    feeder(sys.argv[1])
