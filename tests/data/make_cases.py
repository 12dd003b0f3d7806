#!/usr/bin/env python3
# Writes the two cases of tests/data/plant_*: one 13.8 kV plant studied before and after a
# 4.7th-tuned filter, each as the three solution files a harmonic power-flow program writes (bus
# voltages and injected currents, branch currents, the impedance scan), by solving the network's
# nodal equations at every order:
# - the source (150 MVA, X/R 10) behind the substation's bus, its resistance growing as sqrt(h);
# - lines from the substation to the main bus and from there to the drive, the bank, an industrial
#   load and (before only) a spare feeder's load;
# - a six-pulse drive at bus 3: a load at the fundamental, a source of its characteristic
#   harmonics (5, 7, 11, 13, ...) above it;
# - before: a 4.5 Mvar capacitor bank at bus 4, whose parallel resonance with the source sits near
#   the 5th; after: the bank moved onto bus 7 (FILTER F1, fed from bus 4) behind a reactor that
#   tunes it to 4.7, and the spare feeder's breaker gone to it. The filter sinks the 5th and the
#   parallel resonance moves below the tuned order.
# Voltages are in percent of the nominal phase voltage, injected currents in percent of the 10 MVA
# base current (the current each bus's load, bank or filter draws; the drive's own harmonics above
# the fundamental), branch currents in amperes from the first bus to the second, impedances in ohms.
#
#   make_cases.py DIRECTORY
import cmath
import math
import os
import sys

KV = 13.8
V_PHASE = KV * 1000 / math.sqrt(3)
I_BASE = 10e6 / (math.sqrt(3) * KV * 1000)
Z_SOURCE = complex(0.127, 1.27)     # 150 MVA, X/R 10, at 60 Hz
BANK_MVAR = 4.5
X_BANK = KV * KV / BANK_MVAR
TUNED = 4.7

NAMES = {1: "SUBSTATION", 2: "FEEDER MAIN 2", 3: "DRIVE BUS", 4: "CAP BANK", 5: "INDUSTRIAL 07",
         6: "SPARE 6", 7: "FILTER F1"}
# A line: its buses and its resistance and reactance at 60 Hz.
LINES = [(1, 2, 0.060, 0.300), (2, 3, 0.045, 0.090), (2, 4, 0.030, 0.060), (2, 5, 0.120, 0.240),
         (2, 6, 0.200, 0.300), (4, 7, 0.010, 0.015)]
# A load: its bus, P and Q in MW and Mvar, as a resistance beside an inductance.
LOADS = [(5, 3.0, 1.2), (6, 0.6, 0.2)]
DRIVE_BUS, DRIVE_MW, DRIVE_PF = 3, 2.5, 0.95
# The drive's harmonics: percent of its fundamental current and angle offset (degrees).
DRIVE_SPECTRUM = {5: (19.0, 180.0), 7: (13.0, 0.0), 11: (7.2, 180.0), 13: (5.6, 0.0), 17: (3.3, 180.0),
                  19: (2.4, 0.0), 23: (1.2, 180.0), 25: (0.8, 0.0)}
ORDERS = [1] + sorted(DRIVE_SPECTRUM)
SCAN_ORDERS = [1 + k / 4 for k in range(0, 97)]  # 1 to 25 by 0.25


def case_buses(after):
    return [1, 2, 3, 4, 5, 7] if after else [1, 2, 3, 4, 5, 6]


def case_lines(after):
    return [ln for ln in LINES if (ln[1] != 6 or not after) and (ln[1] != 7 or after)]


def line_z(r, x, h):
    return complex(r * math.sqrt(h), x * h)


def load_y(p, q, h):
    v2 = (KV * 1000) ** 2
    return complex(p * 1e6 / v2, 0) + 1 / complex(0, v2 / (q * 1e6) * h)


def bank_y(after, h):
    """The bank (before) or the filter (after): its admittance at h, and its bus."""
    if not after:
        return complex(0, h / X_BANK), 4
    x_reactor = X_BANK / TUNED ** 2
    z = complex(x_reactor / 40 * math.sqrt(h), x_reactor * h - X_BANK / h)  # the reactor's Q of 40
    return 1 / z, 7


def shunts(after, h):
    """The admittance each bus draws through: its loads, the bank or the filter."""
    y = {}
    for bus, p, q in LOADS:
        if bus == 6 and after:
            continue
        y[bus] = y.get(bus, 0) + load_y(p, q, h)
    yb, bus = bank_y(after, h)
    y[bus] = y.get(bus, 0) + yb
    if h == 1:  # the drive draws its power at the fundamental, as a load would
        s = DRIVE_MW * 1e6 / 3 * complex(1, math.tan(math.acos(DRIVE_PF)))
        y[DRIVE_BUS] = y.get(DRIVE_BUS, 0) + (s / V_PHASE ** 2).conjugate()
    return y


def admittance(after, h):
    buses = case_buses(after)
    index = {b: i for i, b in enumerate(buses)}
    n = len(buses)
    y = [[0j] * n for _ in range(n)]
    for a, b, r, x in case_lines(after):
        ya = 1 / line_z(r, x, h)
        i, j = index[a], index[b]
        y[i][i] += ya
        y[j][j] += ya
        y[i][j] -= ya
        y[j][i] -= ya
    y[index[1]][index[1]] += 1 / complex(Z_SOURCE.real * math.sqrt(h), Z_SOURCE.imag * h)
    for bus, ys in shunts(after, h).items():
        y[index[bus]][index[bus]] += ys
    return buses, index, y


def solve(a, rhs):
    """Gaussian elimination with partial pivoting on complex numbers."""
    n = len(a)
    m = [row[:] + [rhs[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(c + 1, n):
            f = m[r][c] / m[c][c]
            for k in range(c, n + 1):
                m[r][k] -= f * m[c][k]
    x = [0j] * n
    for r in range(n - 1, -1, -1):
        x[r] = (m[r][n] - sum(m[r][k] * x[k] for k in range(r + 1, n))) / m[r][r]
    return x


def deg(z):
    return math.degrees(cmath.phase(z))


def solution(after):
    """Each order's bus voltages, the currents the buses draw or inject, and the line currents."""
    out = {}
    fundamental_angle = 0.0
    for h in ORDERS:
        buses, index, y = admittance(after, h)
        rhs = [0j] * len(buses)
        if h == 1:
            rhs[index[1]] = V_PHASE / Z_SOURCE  # the source's Norton equivalent
        else:
            pct, offset = DRIVE_SPECTRUM[h]
            i1 = abs(drive_current)
            rhs[index[DRIVE_BUS]] = cmath.rect(i1 * pct / 100, math.radians(h * fundamental_angle + offset))
        v = solve(y, rhs)
        ys = shunts(after, h)
        injected = {}
        for b in buses:
            if b == DRIVE_BUS and h != 1:
                injected[b] = rhs[index[b]]
            else:
                injected[b] = v[index[b]] * ys.get(b, 0)
        if h == 1:
            drive_current = injected[DRIVE_BUS]
            fundamental_angle = deg(drive_current)
        lines = {}
        for a, b, r, x in case_lines(after):
            lines[(a, b)] = (v[index[a]] - v[index[b]]) / line_z(r, x, h)
        out[h] = (buses, {b: v[index[b]] for b in buses}, injected, lines)
    return out


def title(after, kind_line):
    bank = ("%.1f MVAR BANK AT BUS 7 TUNED TO THE 4.7TH (FILTER F1)" if after
            else "%.1f MVAR CAPACITOR BANK AT BUS 4") % BANK_MVAR
    return ["HARMONIC LOAD FLOW - 13.8 KV PLANT, 6-PULSE DRIVE AT BUS 3, " + bank, kind_line,
            "CASE %s: FULL LOAD, %s" % (("B", "FILTER IN SERVICE") if after else ("A", "BANK IN SERVICE"))]


def write(path, lines):
    with open(path, "w", newline="") as f:
        for ln in lines:
            f.write(ln + "\n")


def vsoln(directory, after, name):
    lines = title(after, "BUS VOLTAGE SOLUTION (VSOLN)  60 HZ  VOLTAGES AND INJECTED CURRENTS IN PERCENT OF BASE")
    lines.append("ORDER,BUS,VMAG,VANG,IMAG,IANG,NAME")
    for h, (buses, v, injected, _) in solution(after).items():
        for b in buses:
            i = injected[b]
            lines.append("%.1f,%d,%.4E,%.2f,%.4E,%.2f,\"%s\"" % (
                h, b, abs(v[b]) / V_PHASE * 100, deg(v[b]), abs(i) / I_BASE * 100, deg(i) if abs(i) else 0.0,
                NAMES[b]))
    write(os.path.join(directory, name), lines)


def isoln(directory, after, name):
    lines = title(after, "BRANCH CURRENT SOLUTION (ISOLN)  60 HZ  CURRENTS IN AMPERES RMS")
    lines.append("ORDER,FROM,TO,CKT,IMAG,IANG,FROM NAME,TO NAME")
    for h, (_, _, _, currents) in solution(after).items():
        for (a, b), i in currents.items():
            lines.append("%.1f,%d,%d,1,%.4E,%.2f,\"%s\",\"%s\"" % (h, a, b, abs(i), deg(i), NAMES[a], NAMES[b]))
    write(os.path.join(directory, name), lines)


def zsoln(directory, after, name):
    pairs = [(3, 3), (4, 4), (5, 5), (3, 4), (7, 7) if after else (6, 6)]
    lines = title(after, "IMPEDANCE FREQUENCY SCAN (ZSOLN)  60 HZ  ORDERS 1 TO 25 BY 0.25")
    lines.append("DRIVING-POINT AND TRANSFER IMPEDANCES IN OHMS")
    lines.append("ORDER,BUS,BUS,ZMAG,ZANG,NAME,NAME")
    for h in SCAN_ORDERS:
        buses, index, y = admittance(after, h)
        columns = {}
        for a, b in pairs:
            if b not in columns:
                rhs = [0j] * len(buses)
                rhs[index[b]] = 1
                columns[b] = solve(y, rhs)  # the b-th column of the impedance matrix
            z = columns[b][index[a]]
            lines.append("%.2f,%d,%d,%.4E,%.2f,\"%s\",\"%s\"" % (h, a, b, abs(z), deg(z), NAMES[a], NAMES[b]))
    write(os.path.join(directory, name), lines)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_cases.py DIRECTORY")
    for after, case in ((False, "before"), (True, "after")):
        vsoln(sys.argv[1], after, "plant_%s_vsoln.csv" % case)
        isoln(sys.argv[1], after, "plant_%s_isoln.csv" % case)
        zsoln(sys.argv[1], after, "plant_%s_zsoln.csv" % case)
