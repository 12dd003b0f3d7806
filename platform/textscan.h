// The text-input stream's fast calls, beyond the C runtime's: what the readers use to take a record
// without converting the numbers they skip. win16.h includes it; nothing else need.
#ifndef ZAVRIKON_TEXTSCAN_H
#define ZAVRIKON_TEXTSCAN_H

#include <cstddef>
#include <cstdint>

struct TextFile;
typedef TextFile TFILE;
typedef const char* LPCSTR;

// Our own additions, for readers that use few of a record's numbers. tf_scanrec reads a record as
// tf_scanf reads it (the same result, the same characters consumed, the same numbers) but keeps
// the numbers in `rec`, and converts a real only when tf_recreal asks for it: a real not yet
// converted points into the stream's buffer, so take the numbers before the next read of the
// stream. At most TF_MAXCONV numbers are kept; later ones are read and counted all the same.
#define TF_MAXCONV 8
typedef struct TFRECORD {
    int count;                     // numbers kept: those stored, up to TF_MAXCONV
    char kind[TF_MAXCONV];         // 'f' a real, 'd' an integer
    const char* text[TF_MAXCONV];  // a real not converted yet: its characters, else null
    int len[TF_MAXCONV];
    float real[TF_MAXCONV];
    int16_t integer[TF_MAXCONV];
} TFRECORD;
int tf_scanrec(TFILE* f, LPCSTR pattern, TFRECORD* rec);  // tf_scanf's result
float tf_recreal(const TFRECORD* rec, int i);    // the i-th number stored when it is a real, else 0
// Whether tf_recreal(rec, i) == whole (|whole| < 2^24), told from the number's text when it is a
// whole number of at most 7 digits, with or without a point and zeros after it ("5.0", as a
// record's order is), which is that number exactly, as a float too: a reader that looks for one
// order in every record converts none. Inline, for it is asked of every record.
int tf_recis_converted(const TFRECORD* rec, int i, int32_t whole);  // by tf_recreal
inline int tf_recis(const TFRECORD* rec, int i, int32_t whole) {
    if (!rec || i < 0 || i >= rec->count || i >= TF_MAXCONV || rec->kind[i] != 'f' || !rec->text[i])
        return tf_recis_converted(rec, i, whole);
    const char* s = rec->text[i];
    const char* const e = s + rec->len[i];
    const bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    uint32_t v = 0;
    int digits = 0;
    for (; s < e && static_cast<unsigned char>(*s - '0') < 10; ++s) {
        if (++digits > 7) return tf_recis_converted(rec, i, whole);
        v = v * 10 + static_cast<uint32_t>(*s - '0');
    }
    if (s < e && *s == '.')
        for (++s; s < e && *s == '0'; ++s) {
        }
    if (s != e) return tf_recis_converted(rec, i, whole);  // a fraction, or an exponent
    const uint32_t magnitude = whole < 0 ? 0u - static_cast<uint32_t>(whole) : static_cast<uint32_t>(whole);
    return v == magnitude && (v == 0 || negative == (whole < 0));
}
// The i-th number stored when it is an integer, else 0; inline, for it is asked of every record.
inline int16_t tf_recint(const TFRECORD* rec, int i) {
    return rec && i >= 0 && i < rec->count && i < TF_MAXCONV && rec->kind[i] == 'd' ? rec->integer[i] : 0;
}
int tf_skipline(TFILE* f, int size);  // tf_gets(buffer, size, f) without a buffer: non-zero when
                                      // tf_gets would have returned one

// The record index, for readers that re-read one key's records of a large file again and again.
// A reader's pass over the whole file calls tf_index_begin once its header is read, then, after
// each record (tf_scanrec and the line read that ends it), tf_index_key with the record's key;
// tf_close keeps the index, under the file's path and `tag`, when the pass read every record whole
// to the end of the file. A later reader of one key opens the file with tf_open_key: a stream over
// only the chunks of the file whose records may have that key, beginning at a record (no header),
// whose records read exactly as they read in the whole pass. It is null when no index is kept for
// the file and tag, or the file is no longer the one indexed (its device, inode, size, modification
// or change time, or its first or last chunk's bytes differ): the reader then reads the whole file,
// with tf_index_begin, which indexes it afresh. Readers that share a tag must read the file alike
// (the same header lines and limits, the same pattern and rest of line).
int tf_index_begin(TFILE* f, int tag);  // non-zero when this pass builds an index
// The record just read: its key, and `whole` when tf_scanrec converted every number of the
// pattern. A record not whole, or whose line read stopped at its size, leaves the file unindexed.
void tf_index_key(TFILE* f, int64_t key, int whole);
TFILE* tf_open_key(LPCSTR path, int tag, int64_t key);
// The same over the chunks that may hold any of `count` keys (in any order): a reader of a few
// keys at once reads each record of theirs once, in file order.
TFILE* tf_open_keys(LPCSTR path, int tag, const int64_t* keys, size_t count);

#endif
