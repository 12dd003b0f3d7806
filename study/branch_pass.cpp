// The pass over a branch current file: every offered branch's harmonics, as the branch reader
// reads them.
#include "order_cache.h"
#include "passes.h"
#include "win16.h"

namespace study {

PassError read_branch_harmonics(const char* path, const std::vector<PairItem>& items,
                                std::vector<std::vector<Harmonic>>* harmonics) {
    TFILE* ifp = tf_open(path);
    if (!ifp) return PassError::CannotOpen;
    harmonics->assign(items.size(), {});
    for (int i = 0; i < kIHeaderLines; ++i) tf_skipline(ifp, kIHeaderLimit + 1);
    TFRECORD rec;
    OrderCache orders;
    PairLookup lookup(items);
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, kIRecord, &rec);
        long k = n == 6 ? lookup.find(tf_recint(&rec, 1), tf_recint(&rec, 2), tf_recint(&rec, 3)) : -1;
        if (k >= 0) keep_harmonic(&(*harmonics)[static_cast<size_t>(k)], orders.get(rec), tf_recreal(&rec, 4));
        tf_skipline(ifp, kIRestLimit + 1);
        if (n == EOF) break;
    }
    tf_close(ifp);
    return PassError::None;
}

}  // namespace study
