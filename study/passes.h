// The report's passes over a solution file: each reads its records as the program's readers read
// them (the same header lines, patterns and read limits, formats.h), so it meets the same records,
// and takes in one pass what the charts would read item by item. A second look reads the whole
// harmonic lists of the few items whose summary leaves a label's last digit open: only the chunks
// that may hold them, by the index the first pass keeps under the readers' own tag, while the file
// stays the one indexed; else the whole file again.
#ifndef ZAVRIKON_STUDY_PASSES_H
#define ZAVRIKON_STUDY_PASSES_H

#include <cstdint>
#include <vector>

#include "formats.h"
#include "judge.h"
#include "pairs.h"
#include "resonance.h"
#include "thd.h"
#include "thd_bracket.h"

namespace study {

// Why a pass read nothing.
enum class PassError {
    None,
    CannotOpen,  // the file cannot be opened for reading
    NotTheKind,  // the program would refuse the file as it refuses Open
};

// A bus the selection dialog offers: its voltage, and its current when a fundamental record gives
// one; each entry named as the entry a key picks. Magnitudes in hundreds of percent, as the
// chart's reader gives them.
struct OfferedBus {
    int16_t bus = 0;
    bool current = false;
    char name[kNameLength + 1] = "";
    char iName[kNameLength + 1] = "";
    HarmonicSummary v, i;
    OrderTally vTally, iTally;  // judged as they come, where limits are given
    // Current harmonics passed over before the bus offered a current (most buses inject none, so
    // their currents are not read): its summary is then no measure of it.
    bool iSkipped = false;
    uint32_t place = UINT32_MAX;  // its place in the dialog's order (by first fundamental); none yet
};

// Every bus of a bus voltage file the dialog offers, in the dialog's order, its voltages judged by
// `voltages` and its currents by `currents` (null: not judged). Refused as the bus list refuses a
// file: a record line that cannot be read whole, or no fundamental record at all.
PassError read_offered_buses(const char* path, const Judging* voltages, const Judging* currents,
                             std::vector<OfferedBus>* buses);

// The whole lists of the buses `wanted` (each a bus number), in file order: per bus its voltage's
// harmonics, then its current's.
PassError read_bus_lists(const char* path, const std::vector<int16_t>& wanted,
                         std::vector<std::vector<Harmonic>>* voltages, std::vector<std::vector<Harmonic>>* currents);

// The summary of every offered branch of a branch current file, and its tally by `judging` where
// one is given.
PassError read_branch_summaries(const char* path, const std::vector<PairItem>& items, const Judging* judging,
                                std::vector<HarmonicSummary>* summaries, std::vector<OrderTally>* tallies);

// The whole harmonic lists of the branches `wanted`, in file order.
PassError read_branch_lists(const char* path, const std::vector<PairItem>& wanted,
                            std::vector<std::vector<Harmonic>>* lists);

// The scan of every offered bus pair of an impedance file, its samples taken in file order.
PassError read_pair_scans(const char* path, const std::vector<PairItem>& items, std::vector<Scan>* scans);

}  // namespace study

#endif
