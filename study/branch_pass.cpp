// The passes over a branch current file: every offered branch's summary, and the whole lists of a
// few, as the branch reader reads them. The first pass indexes the file under the branch reader's
// tag, as its first reading would, and the second reads only the chunks of its branches while the
// file stays as it was.
#include "kinds.h"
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

// The records of `items`: only the chunks that may hold them when the file is the one the first
// pass indexed, else the whole file past its header.
TFILE* open_keyed(const char* path, const std::vector<PairItem>& items) {
    std::vector<int64_t> keys;
    keys.reserve(items.size());
    for (const PairItem& item : items) keys.push_back(branch_key(item.from, item.to, item.circuit));
    TFILE* ifp = tf_open_keys(path, DATA_ISOLN, keys.data(), keys.size());
    return ifp ? ifp : open_past_header(path);
}

// Calls take(k, record) for each record of an item k of `items`: over the whole file, indexing it,
// or, `keyed`, over the chunks of the items where the index allows.
template <typename Take>
PassError each_item_record(const char* path, const std::vector<PairItem>& items, bool keyed, Take take) {
    TFILE* ifp = keyed ? open_keyed(path, items) : open_past_header(path);
    if (!ifp) return PassError::CannotOpen;
    if (!keyed) tf_index_begin(ifp, DATA_ISOLN);
    TFRECORD rec;
    PairLookup lookup(items);
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, kIRecord, &rec);
        int16_t from = tf_recint(&rec, 1), to = tf_recint(&rec, 2), circuit = tf_recint(&rec, 3);
        long k = n == 6 ? lookup.find(from, to, circuit) : -1;
        if (k >= 0) take(static_cast<size_t>(k), rec);
        tf_skipline(ifp, kIRestLimit + 1);
        if (n == EOF) break;
        tf_index_key(ifp, branch_key(from, to, circuit), n == 6);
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
    return each_item_record(path, items, false, [&](size_t k, const TFRECORD& rec) {
        float order = orders.get(rec), mag = tf_recreal(&rec, 4);
        (*summaries)[k].take(order, mag);
        if (judging) (*tallies)[k].take(*judging, order, mag);
    });
}

PassError read_branch_lists(const char* path, const std::vector<PairItem>& wanted,
                            std::vector<std::vector<Harmonic>>* lists) {
    lists->assign(wanted.size(), {});
    return each_item_record(path, wanted, true, [&](size_t k, const TFRECORD& rec) {
        (*lists)[k].push_back({tf_recreal(&rec, 0), tf_recreal(&rec, 4)});
    });
}

}  // namespace study
