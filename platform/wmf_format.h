// The metafile file format: record numbers, and the one checked reader that loader, player and
// inspector all share.
#ifndef ZAVRIKON_WMF_FORMAT_H
#define ZAVRIKON_WMF_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::wmf_format {

enum : uint16_t {
    META_EOF = 0x0000,
    META_SETBKMODE = 0x0102,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETTEXTALIGN = 0x012E,
    META_SELECTOBJECT = 0x012D,
    META_DELETEOBJECT = 0x01F0,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_RECTANGLE = 0x041B,
    META_TEXTOUT = 0x0521,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEPALETTE = 0x00F7,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_CREATEREGION = 0x06FF,
};

constexpr size_t kHeaderBytes = 18;
constexpr uint16_t kHeaderWords = 9;
constexpr uint16_t kVersion = 0x0300;
constexpr uint16_t kTypeMemory = 1;
constexpr uint16_t kTypeDisk = 2;
// The largest metafile we write or accept: a chart is a few kilobytes.
constexpr size_t kMaxBytes = 16u << 20;

struct HeaderView {
    uint16_t type = 0;
    uint16_t headerWords = 0;
    uint16_t version = 0;
    uint32_t sizeWords = 0;
    uint16_t objects = 0;
    uint32_t maxRecordWords = 0;
};

// One record inside the bytes it was parsed from (which must outlive it).
struct RecordView {
    uint32_t sizeWords = 0;
    uint16_t function = 0;
    const uint8_t* params = nullptr;
    uint32_t paramWords = 0;
    uint16_t word(uint32_t i) const {
        return static_cast<uint16_t>(params[2 * i] | (params[2 * i + 1] << 8));
    }
    int16_t sword(uint32_t i) const { return static_cast<int16_t>(word(i)); }
    uint32_t color(uint32_t i) const {
        return (word(i) | (static_cast<uint32_t>(word(i + 1)) << 16)) & 0x00FFFFFF;
    }
};

// Checks the whole file: header fields against the byte count, every record's size, the
// parameters that the records we play need, every object index against the table as the
// records build it, and a final META_EOF at the very end. False with a reason otherwise.
bool parse(const uint8_t* data, size_t size, HeaderView* header, std::vector<RecordView>* records,
           std::string* error);

// Whether a record function puts an object into the table.
bool creates_object(uint16_t function);

}  // namespace plat::wmf_format

#endif
