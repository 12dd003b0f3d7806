// The passes over a branch current file: every offered branch's summary, and the whole lists of a
// few, as the branch reader reads them.
#include "order_cache.h"
#include "passes.h"
#include "win16.h"

namespace study {
namespace {

TFILE* open_past_header(const char* path) {
    TFILE* ifp = tf_open(path);
    for (int i = 0; ifp && i < kIHeaderLines; ++i) tf_skipline(ifp, kIHeaderLimit + 1);
    return ifp;
}

// Calls take(k, record) for each record of an item k of `items`.
template <typename Take>
PassError each_item_record(const char* path, const std::vector<PairItem>& items, Take take) {
    TFILE* ifp = open_past_header(path);
    if (!ifp) return PassError::CannotOpen;
    TFRECORD rec;
    PairLookup lookup(items);
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, kIRecord, &rec);
        long k = n == 6 ? lookup.find(tf_recint(&rec, 1), tf_recint(&rec, 2), tf_recint(&rec, 3)) : -1;
        if (k >= 0) take(static_cast<size_t>(k), rec);
        tf_skipline(ifp, kIRestLimit + 1);
        if (n == EOF) break;
    }
    tf_close(ifp);
    return PassError::None;
}

}  // namespace

PassError read_branch_summaries(const char* path, const std::vector<PairItem>& items, const Judging* judging,
                                std::vector<HarmonicSummary>* summaries, std::vector<OrderTally>* tallies) {
    summaries->assign(items.size(), HarmonicSummary());
    tallies->assign(judging ? items.size() : 0, OrderTally());
    OrderCache orders;
    return each_item_record(path, items, [&](size_t k, const TFRECORD& rec) {
        float order = orders.get(rec), mag = tf_recreal(&rec, 4);
        (*summaries)[k].take(order, mag);
        if (judging) (*tallies)[k].take(*judging, order, mag);
    });
}

PassError read_branch_lists(const char* path, const std::vector<PairItem>& wanted,
                            std::vector<std::vector<Harmonic>>* lists) {
    lists->assign(wanted.size(), {});
    return each_item_record(path, wanted, [&](size_t k, const TFRECORD& rec) {
        (*lists)[k].push_back({tf_recreal(&rec, 0), tf_recreal(&rec, 4)});
    });
}

}  // namespace study
