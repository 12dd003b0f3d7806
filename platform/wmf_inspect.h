// Reading a metafile back as the primitives it draws: for tests and tools, not for the program.
#ifndef ZAVRIKON_WMF_INSPECT_H
#define ZAVRIKON_WMF_INSPECT_H

#include <cstdint>
#include <string>
#include <vector>

#include "win16.h"

namespace wmf {

struct Header {
    uint16_t type = 0;        // 1 memory, 2 disk
    uint16_t headerWords = 0; // 9
    uint16_t version = 0;     // 0x0300
    uint32_t sizeWords = 0;
    uint16_t objects = 0;
    uint32_t maxRecordWords = 0;
};

struct Record {
    uint32_t sizeWords = 0;
    uint16_t function = 0;
    std::vector<uint16_t> params;
};

// What a replay draws, in order. A line runs from (x0, y0) to (x1, y1) with the pen that was
// selected; a rectangle is (x0, y0)-(x1, y1); a text stands at (x0, y0) with the alignment and
// text colour in force. `color` is the pen colour for lines and rectangles, the text colour for texts.
struct Prim {
    enum Type { Line, Rect, Text } type = Line;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    COLORREF color = 0;
    int penStyle = 0;  // PS_SOLID or PS_DOT
    UINT align = 0;    // TA_ flags for texts
    std::string text;
};

// Parses the bytes of a metafile; false with a reason on a malformed file.
bool parse(const std::vector<uint8_t>& bytes, Header* header, std::vector<Record>* records,
           std::string* error);
// The primitives of the metafile at `path`; empty when it cannot be read or parsed.
std::vector<Prim> primitives(const std::string& path);
std::vector<Prim> primitives(const std::vector<uint8_t>& bytes);

}  // namespace wmf

#endif
