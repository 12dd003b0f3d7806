// The report's passes over a solution file: each reads its records as the program's readers read
// them (the same header lines, patterns and read limits, formats.h), so it meets the same records,
// and takes in one pass what the charts would read item by item.
#ifndef ZAVRIKON_STUDY_PASSES_H
#define ZAVRIKON_STUDY_PASSES_H

#include <cstdint>
#include <vector>

#include "formats.h"
#include "pairs.h"
#include "resonance.h"
#include "thd.h"

namespace study {

// Why a pass read nothing.
enum class PassError {
    None,
    CannotOpen,  // the file cannot be opened for reading
    NotTheKind,  // the program would refuse the file as it refuses Open
};

// A quantity the bus selection dialog offers: a bus's voltage ('v') or injected current ('i'),
// named as the dialog's entry the key picks, with its harmonics in file order (magnitudes in
// hundreds of percent, as the chart's reader gives them).
struct BusQuantity {
    int16_t bus = 0;
    char type = 'v';
    char name[kNameLength + 1] = "";
    std::vector<Harmonic> harmonics;
};

// Every quantity of a bus voltage file, in the dialog's order of buses (each bus's voltage, then
// its current). Refused as the bus list refuses a file: a record line that cannot be read whole,
// or no fundamental record at all.
PassError read_bus_quantities(const char* path, std::vector<BusQuantity>* quantities);

// The harmonics of every offered branch of a branch current file, in file order, item by item.
PassError read_branch_harmonics(const char* path, const std::vector<PairItem>& items,
                                std::vector<std::vector<Harmonic>>* harmonics);

// The scan of every offered bus pair of an impedance file, its samples taken in file order.
PassError read_pair_scans(const char* path, const std::vector<PairItem>& items, std::vector<Scan>* scans);

}  // namespace study

#endif
