// A chart metafile translated into SVG record by record: the chains of lines as polylines with
// their pens, rectangles, and every text as a <text> element a reader can search and copy.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "gdi/gdi.h"
#include "picture.h"

using namespace plat::wmf_format;

namespace plat {
namespace {

// The chart's page: what the program draws on and exports.
constexpr int kPageWidth = 560;
constexpr int kPageHeight = 440;

std::string hex(COLORREF c) {
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return s;
}

// A pixel's centre: the lines of the chart run through the middle of the pixels they set.
std::string mid(int v) { return std::to_string(v) + ".5"; }

// A coordinate to a thousandth, without trailing zeros.
std::string coord(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.3f", v);
    std::string t = s;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t == "-0" ? "0" : t;
}

// The program's bytes as XML text: UTF-8 (backend.h's rule), with markup characters escaped and
// the control characters XML cannot carry shown as U+FFFD.
std::string xml_text(const std::string& bytes) {
    std::string utf8 = text_utf8(bytes.data(), bytes.size());
    std::string out;
    for (unsigned char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default:
                if (c < 0x20 && c != '\t') out += "\xEF\xBF\xBD";
                else out += static_cast<char>(c);
        }
    }
    return out;
}

struct Slot {
    enum Kind { Free, Pen, Brush, Other } kind = Free;
    gdi::Pen pen;
    gdi::Brush brush;
};

// The pens and brushes as the player makes them (PlayMetaFile goes through CreatePenIndirect,
// CreateSolidBrush and CreateHatchBrush): a pen style we do not draw is solid, a hatch or pattern
// we do not draw its colour.
gdi::Pen pen_of(const RecordView& r) {
    gdi::Pen p;
    p.style = gdi::drawn_pen_style(r.word(0));
    p.color = r.color(3);
    return p;
}

gdi::Brush brush_of(const RecordView& r) {
    gdi::Brush b;
    int style = r.word(0);
    b.style = style == gdi::kBsNull ? gdi::kBsNull
              : style == gdi::kBsHatched && r.word(3) == HS_DIAGCROSS ? gdi::kBsHatched
                                                                     : gdi::kBsSolid;
    b.color = r.color(1);
    b.hatch = b.style == gdi::kBsHatched ? HS_DIAGCROSS : 0;
    return b;
}

// A hatch as an SVG pattern in page units, anchored at the page's origin as the raster's: its
// pixels in the brush's colour, the gaps in the background's (none when transparent).
std::string hatch_pattern(const std::string& id, COLORREF color, COLORREF bk, bool opaque) {
    std::string s = "<defs><pattern id=\"" + id +
                    "\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"8\" height=\"8\">";
    if (opaque) s += "<rect width=\"8\" height=\"8\" fill=\"" + hex(bk) + "\"/>";
    s += "<path fill=\"" + hex(color) + "\" d=\"";
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (gdi::hatch_on(x, y)) s += "M" + std::to_string(x) + " " + std::to_string(y) + "h1v1h-1z";
    return s + "\"/></pattern></defs>\n";
}

struct Translator {
    std::string out;
    gdi::Pen pen;                    // black, solid
    gdi::Brush brush;                // white
    COLORREF textColor = 0, bkColor = 0x00FFFFFF;
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP;
    int curX = 0, curY = 0;
    std::vector<std::pair<int, int>> chain;  // the lines drawn since the last MoveTo, as points

    int patterns = 0;                // hatch patterns defined so far

    void stroke_attributes(const gdi::Pen& p) {
        out += " stroke=\"" + hex(p.color) + "\"";
        int runs = 0;
        const int* pattern = gdi::dash_pattern(p.style, &runs);
        if (!pattern) return;
        out += " stroke-dasharray=\"";
        for (int i = 0; i < runs; ++i) out += (i ? " " : "") + std::to_string(pattern[i]);
        out += "\"";
    }

    // The fill of a rectangle's inside: its brush's colour, or a hatch defined here.
    std::string fill_of(bool fill) {
        if (!fill) return "none";
        if (brush.style != gdi::kBsHatched) return hex(brush.color);
        std::string id = "hatch" + std::to_string(patterns++);
        out += hatch_pattern(id, brush.color, bkColor, bkMode == OPAQUE);
        return "url(#" + id + ")";
    }

    // A chain of lines ends at a MoveTo, a new pen, or anything else drawn (so the picture keeps
    // the order of drawing).
    // The chain runs through the pixels' centres, from the edge of its first pixel to the edge
    // of its end point's, which a line leaves out: a horizontal or vertical chain covers exactly
    // the pixels the chart sets, and a dotted one has its dots on them.
    void flush() {
        size_t first = 1;
        while (first < chain.size() && chain[first] == chain[0]) ++first;
        if (first < chain.size() && pen.style != gdi::kPsNull) {
            std::vector<std::pair<double, double>> pts;
            for (const auto& p : chain) pts.emplace_back(p.first + 0.5, p.second + 0.5);
            auto pull = [](std::pair<double, double>& end, const std::pair<double, double>& toward) {
                double dx = toward.first - end.first, dy = toward.second - end.second;
                double len = std::sqrt(dx * dx + dy * dy);
                end.first += 0.5 * dx / len;
                end.second += 0.5 * dy / len;
            };
            // The start moves back by half a pixel, away from the first point it goes to.
            std::pair<double, double> away{2 * pts[0].first - pts[first].first, 2 * pts[0].second - pts[first].second};
            pull(pts[0], away);
            size_t last = pts.size() - 1, before = last;
            while (before > 0 && chain[before - 1] == chain[last]) --before;
            if (before > 0) pull(pts[last], pts[before - 1]);
            out += "<polyline points=\"";
            for (size_t i = 0; i < pts.size(); ++i) {
                if (i) out += ' ';
                out += coord(pts[i].first) + "," + coord(pts[i].second);
            }
            out += "\" fill=\"none\"";
            stroke_attributes(pen);
            out += "/>\n";
        }
        chain.clear();
    }

    void line_to(int x, int y) {
        if (chain.empty()) chain.emplace_back(curX, curY);
        chain.emplace_back(x, y);
        curX = x;
        curY = y;
    }

    void rectangle(int l, int t, int r, int b) {
        flush();
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        if (l == r || t == b) return;
        bool border = pen.style != gdi::kPsNull;
        bool fill = brush.style != gdi::kBsNull;
        if (border && (r - l == 1 || b - t == 1)) {
            // A border with no inside: the pixels of its one row or column.
            out += "<rect x=\"" + std::to_string(l) + "\" y=\"" + std::to_string(t) + "\" width=\"" +
                   std::to_string(r - l) + "\" height=\"" + std::to_string(b - t) + "\" fill=\"" +
                   hex(pen.color) + "\"/>\n";
            return;
        }
        if (border) {
            std::string inside = fill_of(fill);
            out += "<rect x=\"" + mid(l) + "\" y=\"" + mid(t) + "\" width=\"" + std::to_string(r - l - 1) +
                   "\" height=\"" + std::to_string(b - t - 1) + "\" fill=\"" + inside + "\"";
            stroke_attributes(pen);
            // The border starts at the top-left pixel's centre; its dashes start at that pixel's edge.
            int runs = 0;
            if (gdi::dash_pattern(pen.style, &runs)) out += " stroke-dashoffset=\"0.5\"";
            out += "/>\n";
        } else if (fill && r - l > 2 && b - t > 2) {
            std::string inside = fill_of(fill);
            out += "<rect x=\"" + std::to_string(l + 1) + "\" y=\"" + std::to_string(t + 1) + "\" width=\"" +
                   std::to_string(r - l - 2) + "\" height=\"" + std::to_string(b - t - 2) + "\" fill=\"" + inside +
                   "\"/>\n";
        }
    }

    void text(int x, int y, const std::string& s) {
        flush();
        int width = gdi::text_width(s.data(), static_cast<int>(s.size()));
        int left = x;
        const char* anchor = "start";
        switch (align & TA_CENTER) {
            case TA_CENTER: left -= width / 2; anchor = "middle"; break;
            case TA_RIGHT: left -= width; anchor = "end"; break;
            default: break;
        }
        int top = y;
        switch (align & TA_BASELINE) {
            case TA_BASELINE: top -= gdi::kAscent; break;
            case TA_BOTTOM: top -= gdi::kCellHeight; break;
            default: break;
        }
        if (bkMode == OPAQUE && width > 0)
            out += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
                   std::to_string(width) + "\" height=\"" + std::to_string(gdi::kCellHeight) + "\" fill=\"" +
                   hex(bkColor) + "\"/>\n";
        // Labels are padded with blanks, which a browser collapses unless each text says otherwise
        // (the root's xml:space is not enough for every reader): both the SVG 1.1 and the CSS way.
        out += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(top + gdi::kAscent) +
               "\" text-anchor=\"" + anchor + "\" fill=\"" + hex(textColor) +
               "\" xml:space=\"preserve\" style=\"white-space:pre\">" + xml_text(s) + "</text>\n";
    }
};

}  // namespace

bool chart_svg(const std::string& path, int scale, std::string* svg, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::vector<uint8_t> bytes;
    if (!read_chart(path, scale, &bytes, error)) return false;
    HeaderView h;
    std::vector<RecordView> records;
    std::string why;
    if (!parse(bytes.data(), bytes.size(), &h, &records, &why))
        return fail("the chart " + path + " is not a whole metafile: " + why);

    Translator t;
    t.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
            std::to_string(kPageWidth * scale) + "\" height=\"" + std::to_string(kPageHeight * scale) +
            "\" viewBox=\"0 0 " + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) +
            "\" xml:space=\"preserve\" font-family=\"DejaVu Sans\" font-size=\"13\" stroke-width=\"1\""
            " stroke-linecap=\"butt\" stroke-linejoin=\"round\">\n"
            "<rect width=\"" + std::to_string(kPageWidth) + "\" height=\"" + std::to_string(kPageHeight) +
            "\" fill=\"#ffffff\"/>\n";
    std::vector<Slot> table(h.objects);
    for (const RecordView& r : records) {
        if (creates_object(r.function)) {
            size_t i = 0;
            while (table[i].kind != Slot::Free) ++i;  // parse() made sure one is free
            table[i] = Slot{};
            table[i].kind = Slot::Other;
            if (r.function == META_CREATEPENINDIRECT) {
                table[i].kind = Slot::Pen;
                table[i].pen = pen_of(r);
            } else if (r.function == META_CREATEBRUSHINDIRECT) {
                table[i].kind = Slot::Brush;
                table[i].brush = brush_of(r);
            }
            continue;
        }
        switch (r.function) {
            case META_SELECTOBJECT: {
                const Slot& s = table[r.word(0)];
                if (s.kind == Slot::Pen) {
                    t.flush();
                    t.pen = s.pen;
                } else if (s.kind == Slot::Brush) {
                    t.brush = s.brush;
                }
                break;
            }
            case META_DELETEOBJECT: table[r.word(0)].kind = Slot::Free; break;
            case META_MOVETO:
                t.flush();
                t.curX = r.sword(1);
                t.curY = r.sword(0);
                break;
            case META_LINETO: t.line_to(r.sword(1), r.sword(0)); break;
            case META_RECTANGLE: t.rectangle(r.sword(3), r.sword(2), r.sword(1), r.sword(0)); break;
            case META_TEXTOUT: {
                int n = r.sword(0);
                uint32_t after = 1 + (static_cast<uint32_t>(n) + 1) / 2;
                t.text(r.sword(after + 1), r.sword(after),
                       std::string(reinterpret_cast<const char*>(r.params + 2), static_cast<size_t>(n)));
                break;
            }
            case META_SETTEXTALIGN: t.align = r.word(0); break;
            case META_SETTEXTCOLOR: t.textColor = r.color(0); break;
            case META_SETBKCOLOR: t.bkColor = r.color(0); break;
            case META_SETBKMODE:
                if (r.word(0) == TRANSPARENT || r.word(0) == OPAQUE) t.bkMode = r.word(0);
                break;
            default: break;
        }
    }
    t.flush();
    t.out += "</svg>\n";
    *svg = std::move(t.out);
    return true;
}

}  // namespace plat
