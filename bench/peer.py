#!/usr/bin/env python3
# The benchmark's peer: the plain pandas + numpy + matplotlib script a user would write for the
# renderer's job, the waveforms of four buses of a bus voltage file with their THD labels.
#
#   peer.py FILE OUTPUT.png BUS [BUS ...]
#
# Reads the file once, draws each bus's voltage waveform over the chart's cycles, labels it as the
# chart does ("BUS-v NAME, THD = x.x%, V(h)=y.y%") and writes the figure. The labels go to
# standard output, one a line, so the benchmark can check they agree with the chart's.
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402


def main(argv):
    if len(argv) < 4:
        sys.stderr.write("usage: peer.py FILE OUTPUT.png BUS [BUS ...]\n")
        return 2
    path, out, buses = argv[1], argv[2], [int(b) for b in argv[3:]]
    frame = pd.read_csv(path, skiprows=4, header=None, usecols=range(7), skipinitialspace=True,
                        names=["order", "bus", "vmag", "vang", "imag", "iang", "name"],
                        dtype={"order": np.float32, "bus": np.int32, "vmag": np.float32,
                               "vang": np.float32, "imag": np.float32, "iang": np.float32,
                               "name": str})
    cycles = 1
    theta = np.arange(71.0, 540.0, 2.0)
    theta = (theta - 70.0) * (360 * cycles / 470.0)
    fig, ax = plt.subplots(figsize=(5.6, 4.4), dpi=100)
    labels = []
    for bus in buses:
        rows = frame[frame["bus"] == bus]
        if rows.empty:
            sys.stderr.write("peer.py: bus %d not in %s\n" % (bus, path))
            return 1
        order = rows["order"].to_numpy(np.float64)
        mag = rows["vmag"].to_numpy(np.float64) / 100.0
        ang = rows["vang"].to_numpy(np.float64)
        wave = np.sqrt(2.0) * np.sin(np.radians(ang[:, None] + order[:, None] * theta[None, :]))
        wave = (mag[:, None] * wave).sum(axis=0)
        fundamental = mag[order == 1.0]
        harmonics = order != 1.0
        name = str(rows["name"].iloc[0])[:13]  # as the chart cuts it, padding kept
        if fundamental.size == 0 or fundamental[0] == 0.0:
            thd_text = largest_text = "undef"
            largest_order = 0
        else:
            thd = 100.0 * np.sqrt((mag[harmonics] ** 2).sum()) / fundamental[0]
            k = int(np.argmax(mag[harmonics])) if harmonics.any() else -1
            largest_order = int(order[harmonics][k]) if k >= 0 else 0
            largest = 100.0 * mag[harmonics][k] / fundamental[0] if k >= 0 else 0.0
            thd_text, largest_text = "%4.1f%%" % thd, "%4.1f%%" % largest
        label = "%4d-v %s, THD = %s, V(%d)=%s" % (bus, name, thd_text, largest_order, largest_text)
        labels.append(label)
        ax.plot(theta, wave, linewidth=1)
        ax.text(0.5, -0.12 - 0.06 * len(labels), label, transform=ax.transAxes, ha="center")
    ax.set_title(open(path, encoding="latin-1").readline().strip()[:132])
    fig.savefig(out, bbox_inches="tight")
    for label in labels:
        print(label)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
