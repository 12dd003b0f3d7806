#!/usr/bin/env python3
# The importer's peer in the benchmark: the pandas reshape a user would write for
# `zavrikon-import vsoln -o OUT EXPORT ...`, the last solve of each OpenDSS monitor export made
# into a bus voltage solution file, conductor 1, voltages and currents in percent of each bus's
# fundamental.
#
#   import_peer.py OUT EXPORT [EXPORT ...]
#
# Reads each export whole with pandas, finds its solves where order 1 comes back, keeps the last
# one in rising order, and writes the records order by order, every bus in each, in the columns
# the importer writes. Prints the rows it wrote, so the benchmark can check it did the same work.
import os
import sys

import pandas as pd


def last_solve(path):
    frame = pd.read_csv(path, skipinitialspace=True)
    frame.columns = [c.strip() for c in frame.columns]
    solve = (frame["Harmonic"] == frame["Harmonic"].iloc[0]).cumsum()
    return frame[solve == solve.iloc[-1]].sort_values("Harmonic", kind="stable")


def bus_name(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    if "_Mon_" in stem:
        stem = stem.split("_Mon_", 1)[1].rsplit("_", 1)[0]
    return stem[:13]


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: import_peer.py OUT EXPORT [EXPORT ...]\n")
        return 2
    out, paths = argv[1], argv[2:]
    buses = []
    for number, path in enumerate(paths, 1):
        solve = last_solve(path)
        fundamental = solve[solve["Harmonic"] == 1.0].iloc[0]
        buses.append(pd.DataFrame({
            "order": solve["Harmonic"].to_numpy(),
            "bus": number,
            "vmag": 100.0 * solve["V1"].to_numpy() / fundamental["V1"],
            "vang": solve["VAngle1"].to_numpy(),
            "imag": 100.0 * solve["I1"].to_numpy() / fundamental["I1"],
            "iang": solve["IAngle1"].to_numpy(),
            "name": bus_name(path),
        }))
    records = pd.concat(buses).sort_values(["order", "bus"], kind="stable")
    with open(out, "w") as f:
        f.write("Imported from %d OpenDSS monitor exports\n" % len(paths))
        f.write("BUS VOLTAGE SOLUTION (VSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n")
        f.write("VOLTAGES IN PERCENT OF THE FUNDAMENTAL, CURRENTS IN PERCENT OF THE FUNDAMENTAL, ANGLES IN DEGREES\n")
        f.write("%9s,%6s,%13s,%10s,%13s,%10s,%s\n" % ("ORDER", "BUS", "VMAG", "VANG", "IMAG", "IANG", "NAME"))
        for r in records.itertuples(index=False):
            f.write("%9.5f,%6d,%13.6E,%10.4f,%13.6E,%10.4f,\"%s\"\n"
                    % (r.order, r.bus, r.vmag, r.vang, r.imag, r.iang, r.name))
    print(len(records))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
