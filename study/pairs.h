// The branches of a branch current file and the bus pairs of an impedance file as the selection
// dialog offers them, their keys as the renderer takes them, and finding a record's entry.
#ifndef ZAVRIKON_STUDY_PAIRS_H
#define ZAVRIKON_STUDY_PAIRS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace study {

// An entry of the program's branch and pair list, as the list holds it (the program's reader
// makes the list; an entry point hands its entries over in list order, the last in the file
// first). A bus pair has circuit 0.
struct PairEntry {
    int16_t from = 0, to = 0, circuit = 0;
    bool parallel = false;  // another circuit joins the same two buses
    const char* fromName = "";
    const char* toName = "";
};

// An entry as the report lists it: one per key, in file order.
struct PairItem {
    int16_t from = 0, to = 0, circuit = 0;
    bool parallel = false;  // the key and the name carry the circuit
    std::string name;       // "FROM NAME -> TO NAME" or "A / B", and " ckt N" for a parallel circuit
};

// The list's entries in file order, one per key (an entry repeated in the file plots the same
// records), each named after the entry the key picks: the last in the file. Names join with
// `separator`.
std::vector<PairItem> offered_pairs(const std::vector<PairEntry>& inListOrder, const char* separator);

// The key of an item as the renderer takes it: FROM,TO, or FROM,TO,CIRCUIT for a parallel circuit.
std::string pair_key(const PairItem& item);

// Finds the item of a record. The one after the previous record's is tried first, since every
// group of a study lists its entries in the same order.
class PairLookup {
public:
    explicit PairLookup(const std::vector<PairItem>& items);
    // The item's place in the list, or -1 when the record is no item's.
    long find(int16_t from, int16_t to, int16_t circuit);

private:
    const std::vector<PairItem>& items_;
    std::unordered_map<uint64_t, size_t> index_;
    size_t guess_ = 0;
};

}  // namespace study

#endif
