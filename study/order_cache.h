// A record's harmonic order, converted once per run of equal texts: a study writes the same few
// characters record after record, group after group, so a repeat costs a compare.
#ifndef ZAVRIKON_STUDY_ORDER_CACHE_H
#define ZAVRIKON_STUDY_ORDER_CACHE_H

#include <cstring>

#include "win16.h"

namespace study {

struct OrderCache {
    char text[16] = {};
    int len = -1;
    float value = 0;

    // The first number of `rec` (a real), as tf_recreal gives it.
    float get(const TFRECORD& rec) {
        if (!rec.text[0] || rec.len[0] <= 0 || rec.len[0] > static_cast<int>(sizeof text)) return tf_recreal(&rec, 0);
        if (rec.len[0] == len && std::memcmp(rec.text[0], text, static_cast<size_t>(len)) == 0) return value;
        len = rec.len[0];
        std::memcpy(text, rec.text[0], static_cast<size_t>(len));
        value = tf_recreal(&rec, 0);
        return value;
    }
};

}  // namespace study

#endif
