// The checked metafile reader: nothing past it reads a byte it has not bounded.
#include "gdi/gdi.h"

namespace plat::wmf_format {
namespace {

// Low byte first, whatever the host's byte order or the pointer's alignment: bytes 34 12 give
// 0x1234. The caller must have bounded both bytes.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) { return u16(p) | (static_cast<uint32_t>(u16(p + 2)) << 16); }

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Parameter words a record needs before we act on it (0: none checked).
uint32_t needed_params(const RecordView& r) {
    switch (r.function) {
        case META_CREATEPENINDIRECT: return 5;
        case META_CREATEBRUSHINDIRECT: return 4;
        case META_SELECTOBJECT:
        case META_DELETEOBJECT:
        case META_SETTEXTALIGN:
        case META_SETBKMODE: return 1;
        case META_SETTEXTCOLOR:
        case META_SETBKCOLOR:
        case META_MOVETO:
        case META_LINETO: return 2;
        case META_RECTANGLE: return 4;
        case META_TEXTOUT: {
            // The count word must be there before it is read; asking for 1 makes parse refuse an
            // empty record.
            if (r.paramWords < 1) return 1;
            int16_t count = r.sword(0);
            // A negative count asks for more words than a record can have, so parse refuses it.
            if (count < 0) return UINT32_MAX;
            // The count word, the string rounded up to whole words, then two more words: a count
            // of 5 needs 1 + 3 + 2 = 6.
            return 1 + (static_cast<uint32_t>(count) + 1) / 2 + 2;
        }
        default: return 0;
    }
}

}  // namespace

// Every kind that takes a slot must be listed, even one that is not drawn: a missing one would
// shift the indexes of later objects.
bool creates_object(uint16_t f) {
    switch (f) {
        case META_CREATEPENINDIRECT:
        case META_CREATEBRUSHINDIRECT:
        case META_CREATEFONTINDIRECT:
        case META_CREATEPALETTE:
        case META_CREATEPATTERNBRUSH:
        case META_DIBCREATEPATTERNBRUSH:
        case META_CREATEREGION: return true;
        default: return false;
    }
}

bool parse(const uint8_t* data, size_t size, HeaderView* header, std::vector<RecordView>* records,
           std::string* error) {
    // On failure the list may still hold the records read so far, so only a true result makes it
    // usable.
    if (records) records->clear();
    if (!data || size < kHeaderBytes) return fail(error, "shorter than a metafile header");
    if (size > kMaxBytes) return fail(error, "larger than any chart metafile");
    if (size % 2 != 0) return fail(error, "odd number of bytes");
    HeaderView h;
    h.type = u16(data);
    h.headerWords = u16(data + 2);
    h.version = u16(data + 4);
    h.sizeWords = u32(data + 6);
    h.objects = u16(data + 10);
    h.maxRecordWords = u32(data + 12);
    if (h.type != kTypeMemory && h.type != kTypeDisk) return fail(error, "unknown metafile type");
    if (h.headerWords != kHeaderWords) return fail(error, "wrong header size");
    if (h.version != 0x0100 && h.version != kVersion) return fail(error, "unknown version");
    // Doubled in 64 bits, since 0x80000001 words would wrap to 2 bytes in 32.
    if (static_cast<uint64_t>(h.sizeWords) * 2 != size)
        return fail(error, "size in the header does not match the file");

    // Which object indexes are live at this point in the file.
    std::vector<bool> slots(h.objects, false);
    uint32_t largest = 0;
    size_t at = kHeaderBytes;
    bool ended = false;
    while (at < size) {
        if (size - at < 6) return fail(error, "record header cut short");
        RecordView r;
        r.sizeWords = u32(data + at);
        r.function = u16(data + at + 4);
        // Keeps the subtraction below from wrapping and makes each pass move forward.
        if (r.sizeWords < 3) return fail(error, "record smaller than its own header");
        if (r.sizeWords > (size - at) / 2) return fail(error, "record runs past the end of the file");
        // Points into the caller's data, which must outlive the records.
        r.params = data + at + 6;
        r.paramWords = r.sizeWords - 3;
        if (r.paramWords < needed_params(r)) return fail(error, "record too short for its parameters");
        if (r.sizeWords > largest) largest = r.sizeWords;

        if (creates_object(r.function)) {
            // A new object takes the lowest free index: with 0 and 1 live, deleting 0 gives the
            // next one 0 again.
            size_t free = 0;
            while (free < slots.size() && slots[free]) ++free;
            if (free == slots.size()) return fail(error, "more objects than the header allows");
            slots[free] = true;
        } else if (r.function == META_SELECTOBJECT || r.function == META_DELETEOBJECT) {
            // needed_params has already made sure of this word.
            uint16_t index = r.word(0);
            if (index >= slots.size() || !slots[index]) return fail(error, "bad object index");
            if (r.function == META_DELETEOBJECT) slots[index] = false;
        }
        at += static_cast<size_t>(r.sizeWords) * 2;
        if (records) records->push_back(r);
        if (r.function == META_EOF) {
            ended = true;
            break;
        }
    }
    // The loop also ends when the data runs out exactly at a record's end.
    if (!ended) return fail(error, "no end-of-file record");
    if (at != size) return fail(error, "bytes after the end-of-file record");
    if (h.maxRecordWords < largest) return fail(error, "a record is larger than the header says");
    // Written only once every check has passed.
    if (header) *header = h;
    return true;
}

}  // namespace plat::wmf_format
