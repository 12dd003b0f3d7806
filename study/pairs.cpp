// The branches and bus pairs the selection dialog offers, and finding a record's entry.
#include "pairs.h"

namespace study {
namespace {

// Packs from, to and circuit into one 64-bit key, by which offered_pairs folds repeated entries
// and PairLookup finds a record's place. PairLookup keeps a reference to the items and positions
// in them, so the list must outlive it unchanged. Direction counts: 3 to 5 and 5 to 3 give
// different keys.
uint64_t key_of(int16_t from, int16_t to, int16_t circuit) {
    // Going through uint16_t stops a negative number's sign bits from spilling into the other
    // fields.
    return (static_cast<uint64_t>(static_cast<uint16_t>(from)) << 32) |
           (static_cast<uint64_t>(static_cast<uint16_t>(to)) << 16) | static_cast<uint16_t>(circuit);
}

}  // namespace

std::vector<PairItem> offered_pairs(const std::vector<PairEntry>& inListOrder, const char* separator) {
    std::unordered_map<uint64_t, size_t> index;
    std::vector<PairItem> items;
    // Walking backwards gives file order; a repeated key keeps its first place while its later
    // fields and name overwrite the earlier.
    for (auto p = inListOrder.rbegin(); p != inListOrder.rend(); ++p) {
        auto [it, fresh] = index.emplace(key_of(p->from, p->to, p->circuit), items.size());
        if (fresh) items.emplace_back();
        PairItem& item = items[it->second];
        item.from = p->from;
        item.to = p->to;
        item.circuit = p->circuit;
        item.parallel = p->parallel;
        item.name = std::string(p->fromName) + separator + p->toName;
        if (item.parallel) item.name += " ckt " + std::to_string(p->circuit);
    }
    return items;
}

std::string pair_key(const PairItem& item) {
    std::string key = std::to_string(item.from) + "," + std::to_string(item.to);
    if (item.parallel) key += "," + std::to_string(item.circuit);
    return key;
}

PairLookup::PairLookup(const std::vector<PairItem>& items) : items_(items) {
    for (size_t k = 0; k < items.size(); ++k) index_.emplace(key_of(items[k].from, items[k].to, items[k].circuit), k);
}

long PairLookup::find(int16_t from, int16_t to, int16_t circuit) {
    size_t n = items_.size();
    // After the last item guess_ equals n, so the search wraps to 0.
    size_t g = guess_ < n ? guess_ : 0;
    if (n > 0 && items_[g].from == from && items_[g].to == to && items_[g].circuit == circuit) {
        guess_ = g + 1;
        return static_cast<long>(g);
    }
    auto it = index_.find(key_of(from, to, circuit));
    if (it == index_.end()) return -1;
    guess_ = it->second + 1;
    return static_cast<long>(it->second);
}

}  // namespace study
