#!/usr/bin/env python3
# The report's peer in the benchmark: the pandas script a user would write for zavrikon-report's
# table of a bus voltage file, each bus's voltage and current THD and largest harmonic.
#
#   report_peer.py FILE OUTPUT.csv
#
# Reads the file once, groups its records by bus, and writes one row per bus and quantity (a bus's
# current where its fundamental record gives one): key, name, thd_percent, largest_order,
# largest_percent, as the report's CSV names them, the figures to one decimal.
import sys

import numpy as np
import pandas as pd


def table(frame, mag, kind):
    """The rows of one quantity: THD and the largest harmonic per bus, from the magnitudes `mag`."""
    fundamental = frame[frame["order"] == 1.0].groupby("bus").agg(fund=(mag, "first"), name=("name", "last"))
    harmonics = frame[frame["order"] != 1.0]
    squares = (harmonics[mag].astype(np.float64) ** 2).groupby(harmonics["bus"]).sum()
    largest_at = harmonics.groupby("bus")[mag].idxmax()
    largest = harmonics.loc[largest_at, ["bus", "order", mag]].set_index("bus")
    out = fundamental.join(squares.rename("squares")).join(largest.rename(columns={mag: "largest"}))
    if kind == "i":
        out = out[out["fund"] != 0.0]
    out = out[out["fund"] > 0.0]
    thd = 100.0 * np.sqrt(out["squares"].fillna(0.0)) / out["fund"]
    share = 100.0 * out["largest"].fillna(0.0) / out["fund"]
    return pd.DataFrame({
        "key": out.index.astype(str) + ":" + kind,
        "name": out["name"].str.strip().str[:13],
        "thd_percent": thd.map("{:.1f}".format),
        "largest_order": out["order"].fillna(0).astype(int),
        "largest_percent": share.map("{:.1f}".format),
    })


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: report_peer.py FILE OUTPUT.csv\n")
        return 2
    path, out = argv[1], argv[2]
    frame = pd.read_csv(path, skiprows=4, header=None, usecols=range(7), skipinitialspace=True,
                        names=["order", "bus", "vmag", "vang", "imag", "iang", "name"],
                        dtype={"order": np.float32, "bus": np.int32, "vmag": np.float32,
                               "vang": np.float32, "imag": np.float32, "iang": np.float32,
                               "name": str})
    frame["vmag"] = frame["vmag"] / np.float32(100.0)
    frame["imag"] = frame["imag"] / np.float32(100.0)
    rows = pd.concat([table(frame, "vmag", "v"), table(frame, "imag", "i")])
    rows.to_csv(out, index=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
