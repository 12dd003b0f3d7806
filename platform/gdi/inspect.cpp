// Reading a metafile back as records and as the primitives a replay would draw (tests and tools).
#include "gdi/gdi.h"

#include <fcntl.h>

#include "io/io.h"

using namespace plat::wmf_format;

namespace wmf {

// Turns a metafile's bytes into owned records, or into the lines, rectangles and texts that a
// replay would draw. Both ways go through the checked parser in plat::wmf_format first, and the
// code after it indexes parameters and object slots on the strength of those checks. The
// primitives are found by stepping through the records with a local object table, pen, brush, text
// settings and position, so no DC is needed. When the bytes are malformed, parse leaves the
// caller's header and records as they were, and primitives returns an empty list.
bool parse(const std::vector<uint8_t>& bytes, Header* header, std::vector<Record>* records,
           std::string* error) {
    HeaderView h;
    std::vector<RecordView> views;
    if (!plat::wmf_format::parse(bytes.data(), bytes.size(), &h, &views, error)) return false;
    if (header) *header = h;
    if (records) {
        records->clear();
        for (const RecordView& v : views) {
            Record r;
            r.sizeWords = v.sizeWords;
            r.function = v.function;
            for (uint32_t i = 0; i < v.paramWords; ++i) r.params.push_back(v.word(i));
            records->push_back(std::move(r));
        }
    }
    return true;
}

std::vector<Prim> primitives(const std::vector<uint8_t>& bytes) {
    HeaderView h;
    std::vector<RecordView> recs;
    std::vector<Prim> out;
    if (!plat::wmf_format::parse(bytes.data(), bytes.size(), &h, &recs, nullptr)) return out;

    // An object that is neither pen nor brush, such as a font, still takes a slot with both flags
    // false. Later indexes then stay right, and selecting it changes nothing.
    struct Slot {
        bool used = false;
        bool pen = false, brush = false;
        int style = PS_SOLID;
        COLORREF color = 0;
        int hatch = 0;
    };
    std::vector<Slot> table(h.objects);
    int penStyle = PS_SOLID;
    COLORREF penColor = 0, textColor = 0;
    int brushStyle = 0, brushHatch = 0;
    COLORREF brushColor = 0x00FFFFFF;
    UINT align = TA_LEFT | TA_TOP;
    int cx = 0, cy = 0;
    for (const RecordView& r : recs) {
        if (creates_object(r.function)) {
            // Records name objects by index alone, so slots must fill as in a player: with 0 and 1
            // taken and 0 then deleted, the next object becomes 0 again.
            size_t i = 0;
            while (table[i].used) ++i;  // parse() made sure one is free
            // A reused slot still holds the deleted object's flags and values, so it is cleared
            // first.
            table[i] = Slot{};
            table[i].used = true;
            if (r.function == META_CREATEPENINDIRECT) {
                table[i].pen = true;
                table[i].style = r.word(0);
                table[i].color = r.color(3);
            } else if (r.function == META_CREATEBRUSHINDIRECT) {
                table[i].brush = true;
                table[i].style = r.word(0);
                table[i].color = r.color(1);
                table[i].hatch = r.word(3);
            }
            continue;
        }
        switch (r.function) {
            case META_SELECTOBJECT:
                // The values are copied out at selection, so deleting the object or refilling its
                // slot later leaves the current pen or brush unchanged.
                if (table[r.word(0)].pen) {
                    penStyle = table[r.word(0)].style;
                    penColor = table[r.word(0)].color;
                } else if (table[r.word(0)].brush) {
                    brushStyle = table[r.word(0)].style;
                    brushColor = table[r.word(0)].color;
                    brushHatch = table[r.word(0)].hatch;
                }
                break;
            case META_DELETEOBJECT: table[r.word(0)].used = false; break;
            case META_MOVETO:
                cx = r.sword(1);
                cy = r.sword(0);
                break;
            case META_LINETO: {
                Prim p;
                p.type = Prim::Line;
                p.x0 = cx;
                p.y0 = cy;
                // The start point was taken above, so the position can now move to the end, where
                // the next line begins.
                p.x1 = cx = r.sword(1);
                p.y1 = cy = r.sword(0);
                p.color = penColor;
                p.penStyle = penStyle;
                out.push_back(p);
                break;
            }
            case META_RECTANGLE: {
                Prim p;
                p.type = Prim::Rect;
                p.x0 = r.sword(3);
                p.y0 = r.sword(2);
                p.x1 = r.sword(1);
                p.y1 = r.sword(0);
                p.color = penColor;
                p.penStyle = penStyle;
                p.brushStyle = brushStyle;
                p.brushColor = brushColor;
                p.brushHatch = brushHatch;
                out.push_back(p);
                break;
            }
            case META_TEXTOUT: {
                int n = r.sword(0);
                // Text is packed two bytes to a word after the count, so this is the index of the
                // word behind it: for n = 5, 1 + 6 / 2 = 4, with y in word 4 and x in word 5.
                uint32_t after = 1 + (static_cast<uint32_t>(n) + 1) / 2;
                Prim p;
                p.type = Prim::Text;
                // params is a byte pointer, so + 2 skips just the count word; taking n bytes
                // leaves out the padding byte of an odd length.
                p.text.assign(reinterpret_cast<const char*>(r.params + 2), static_cast<size_t>(n));
                p.y0 = r.sword(after);
                p.x0 = r.sword(after + 1);
                p.align = align;
                p.color = textColor;
                out.push_back(p);
                break;
            }
            case META_SETTEXTALIGN: align = r.word(0); break;
            case META_SETTEXTCOLOR: textColor = r.color(0); break;
            // Background colour and mode end here, as a Prim has no field for them.
            default: break;
        }
    }
    return out;
}

std::vector<Prim> primitives(const std::string& path) {
    // With O_NONBLOCK, opening a FIFO that has no writer returns at once instead of waiting.
    int fd = plat::io_open(path.c_str(), O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0) return {};
    std::vector<uint8_t> bytes;
    bool ok = plat::io_read_file(fd, kMaxBytes, &bytes);
    plat::io_close(fd);
    return ok ? primitives(bytes) : std::vector<Prim>{};
}

}  // namespace wmf
