// The pass over an impedance file: every offered bus pair's scan, its resonances found as its
// samples come.
#include "order_cache.h"
#include "passes.h"
#include "win16.h"

namespace study {

PassError read_pair_scans(const char* path, const std::vector<PairItem>& items, std::vector<Scan>* scans) {
    TFILE* ifp = tf_open(path);
    if (!ifp) return PassError::CannotOpen;
    scans->assign(items.size(), Scan());
    for (int i = 0; i < kZHeaderLines; ++i) tf_skipline(ifp, kHeaderLimit + 1);
    TFRECORD rec;
    OrderCache orders;
    PairLookup lookup(items);
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, kZRecord, &rec);
        long k = n == 5 ? lookup.find(tf_recint(&rec, 1), tf_recint(&rec, 2), 0) : -1;
        if (k >= 0) {
            Scan& scan = (*scans)[static_cast<size_t>(k)];
            float mag = tf_recreal(&rec, 3);
            if (!(static_cast<double>(mag) > kZMinMagnitude))
                scan.refuse();  // as the chart refuses the pair
            else if (!scan.refused)
                scan.take({orders.get(rec), mag, tf_recreal(&rec, 4)});
        }
        tf_skipline(ifp, kZRestLimit + 1);
        if (n == EOF) break;
    }
    tf_close(ifp);
    for (Scan& scan : *scans) scan.finish();
    return PassError::None;
}

}  // namespace study
