// The record patterns as this library holds them, and where a record's names stand: the pieces of
// its rest of line between double quotes.
#include "formats.h"

#include <cstring>

namespace study {

const char* const* record_patterns(size_t* count) {
    static const char* const kAll[] = {kVRecord, kIRecord, kIListRecord, kZRecord, kICheckRecord, kZCheckRecord};
    *count = sizeof kAll / sizeof kAll[0];
    return kAll;
}

void quoted_piece(const char* rest, int piece, char* name, size_t size) {
    if (size == 0) return;
    name[0] = '\0';
    if (!rest) return;
    size_t len = std::strlen(rest);
    if (len > 0 && rest[len - 1] == '\n') --len;  // the line end is never part of a name
    const char* p = rest;
    const char* end = rest + len;
    for (int i = 1; p < end; ++i) {
        while (p < end && *p == '"') ++p;
        if (p == end) break;
        const char* q = p;
        while (q < end && *q != '"') ++q;
        if (i == piece) {
            size_t n = static_cast<size_t>(q - p);
            if (n > size - 1) n = size - 1;
            std::memcpy(name, p, n);
            name[n] = '\0';
            return;
        }
        p = q;
    }
}

}  // namespace study
