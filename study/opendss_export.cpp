// Reading an OpenDSS monitor export: its header, its columns by name, its rows and its blocks.
#include "opendss_export.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "text.h"
#include "win16.h"

namespace study {
namespace {

// The fields of a line split at commas, each without its blanks; empty fields at the end (a
// trailing comma) are dropped.
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        fields.push_back(trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    return fields;
}

// Moves *i past the digits at s[*i], counting them into *digits.
void skip_digits(const std::string& s, size_t* i, size_t* digits) {
    while (*i < s.size() && std::isdigit(static_cast<unsigned char>(s[*i]))) ++*i, ++*digits;
}

// Whether the whole of s fits the grammar of a real.
bool fits_real_grammar(const std::string& s) {
    size_t i = 0, n = s.size(), digits = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    skip_digits(s, &i, &digits);
    if (i < n && s[i] == '.') {
        ++i;
        skip_digits(s, &i, &digits);
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t e = 0;
        skip_digits(s, &i, &e);
        if (e == 0) return false;
    }
    return i == n;
}

// The columns an export's header names, found without regard to case.
struct Columns {
    std::vector<std::string> names;
    int order = -1, v = -1, vang = -1, i = -1, iang = -1;
    int conductors = 0;

    int find(const std::string& name) const {
        for (size_t k = 0; k < names.size(); ++k)
            if (equals_no_case(names[k], name)) return static_cast<int>(k);
        return -1;
    }
};

const char* kind_needs(SolutionKind kind) {
    return kind == DATA_VSOLN   ? "vsoln needs V, VAngle, I and IAngle"
           : kind == DATA_ISOLN ? "isoln needs I and IAngle"
                                : "zsoln needs V and VAngle";
}

// The header's columns; false with the reason when it is no monitor export's or lacks a column
// the kind needs.
bool read_header(const std::vector<std::string>& fields, const ExportRequest& rq, Columns* c, std::string* why) {
    c->names = fields;
    c->order = c->find("Harmonic");
    while (c->find(format("V%d", c->conductors + 1)) >= 0 || c->find(format("I%d", c->conductors + 1)) >= 0)
        ++c->conductors;
    if (c->order < 0 || c->conductors == 0) {
        *why = "not an OpenDSS harmonic-mode monitor export (its header has no Harmonic, V1 or I1 column)";
        return false;
    }
    c->v = c->find(format("V%ld", rq.phase));
    c->vang = c->find(format("VAngle%ld", rq.phase));
    c->i = c->find(format("I%ld", rq.phase));
    c->iang = c->find(format("IAngle%ld", rq.phase));
    bool needV = rq.kind != DATA_ISOLN, needI = rq.kind != DATA_ZSOLN;
    const char* missing = needV && c->v < 0      ? "V"
                          : needV && c->vang < 0 ? "VAngle"
                          : needI && c->i < 0    ? "I"
                          : needI && c->iang < 0 ? "IAngle"
                                                 : nullptr;
    if (!missing) return true;
    *why = format("no column %s%ld: the monitor has %d conductor%s and %s", missing, rq.phase, c->conductors,
                  c->conductors == 1 ? "" : "s", kind_needs(rq.kind));
    return false;
}

// A row of numbers; false with the reason when a field is no number or the order is not above 0.
bool read_row(const std::vector<std::string>& fields, const Columns& c, ExportRow* r, std::string* why) {
    if (fields.size() != c.names.size()) {
        *why = format("%zu fields where the header has %zu", fields.size(), c.names.size());
        return false;
    }
    std::vector<double> values(fields.size());
    for (size_t k = 0; k < fields.size(); ++k) {
        if (!parse_real(fields[k], &values[k])) {
            *why = format("column %s: not a readable number: '%s'", c.names[k].c_str(), fields[k].c_str());
            return false;
        }
    }
    auto at = [&](int col) { return col >= 0 ? values[static_cast<size_t>(col)] : 0.0; };
    r->order = at(c.order);
    r->orderf = static_cast<float>(r->order);
    if (!(r->order > 0)) {
        *why = format("harmonic order %s: not above 0", fields[static_cast<size_t>(c.order)].c_str());
        return false;
    }
    r->v = at(c.v);
    r->vang = at(c.vang);
    r->i = at(c.i);
    r->iang = at(c.iang);
    return true;
}

// The export as it is read line by line: its header, then its rows block by block, keeping the
// block asked for (the last one until it is known).
struct ExportReader {
    explicit ExportReader(const ExportRequest& request) : rq(request) {}
    const ExportRequest& rq;
    bool haveHeader = false;
    Columns columns;
    int blocks = 0;
    double lastOrder = 0;
    MonitorExport current;

    void take(ExportRow r) {
        if (block_starts(blocks, lastOrder, r.orderf)) {
            ++blocks;
            if (rq.block == 0 || blocks <= rq.block) {
                current.rows.clear();
                current.block = blocks;
                current.blockLine = r.line;
            }
        }
        lastOrder = r.order;
        if (current.block == blocks) current.rows.push_back(r);
    }

    // One line of the export; false with the reason when it ends the reading.
    bool line(std::string text, long lineNo, std::string* why) {
        if (lineNo == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
        if (trim(text).empty()) return true;
        std::vector<std::string> fields = split_fields(text);
        if (!haveHeader) {
            haveHeader = true;
            return read_header(fields, rq, &columns, why);
        }
        ExportRow r;
        r.line = lineNo;
        if (!read_row(fields, columns, &r, why)) return false;
        take(r);
        return true;
    }
};

// The reading's end: the block asked for, which must exist and (but for a scan) hold the
// fundamental.
bool finish(const ExportReader& rd, MonitorExport* out, long* where, std::string* why) {
    *where = 0;
    if (!rd.haveHeader) *why = "empty: not a monitor export";
    else if (rd.blocks == 0) *why = "a header but no rows";
    else if (rd.rq.block > rd.blocks)
        *why = format("no block %ld: the export holds %d solve%s", rd.rq.block, rd.blocks, rd.blocks == 1 ? "" : "s");
    if (!why->empty()) return false;
    *out = rd.current;
    if (rd.rq.kind == DATA_ZSOLN) return true;
    for (const ExportRow& r : out->rows)
        if (r.orderf == 1.0f) return true;
    *where = out->blockLine;
    *why = format("block %d has no order 1: %s needs the fundamental", out->block, kind_name(rd.rq.kind));
    return false;
}

}  // namespace

bool block_starts(int blocksSoFar, double previousOrder, float order) {
    return blocksSoFar == 0 || order <= static_cast<float>(previousOrder);
}

bool parse_real(const std::string& s, double* out) {
    if (!fits_real_grammar(s)) return false;
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const char* end = s.data() + s.size();
    double v = 0;
    auto r = std::from_chars(first, end, v);
    if (r.ec == std::errc::result_out_of_range) {
        // An underflow reads as zero, as a float conversion rounds it; an overflow is refused.
        size_t ex = s.find_first_of("eE");
        if (ex == std::string::npos || s.find('-', ex) == std::string::npos) return false;
        v = 0;
    } else if (r.ec != std::errc() || r.ptr != end) {
        return false;
    }
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
    *out = v;
    return true;
}

bool read_monitor_export(const std::string& path, const ExportRequest& request, MonitorExport* out, Message* err) {
    auto fail = [&](long line, const std::string& why) {
        *err = {line > 0 ? format("%s:%ld", path.c_str(), line) : path, why};
        return false;
    };
    errno = 0;
    TFILE* f = tf_open(path.c_str());
    if (!f) return fail(0, format("cannot open: %s", std::strerror(errno ? errno : ENOENT)));
    std::vector<char> buf(kExportLineMax + 1);
    ExportReader reader(request);
    std::string why;
    long lineNo = 0;
    while (tf_gets(buf.data(), static_cast<int>(buf.size()), f)) {
        ++lineNo;
        size_t len = std::strlen(buf.data());
        if ((len == 0 || buf[len - 1] != '\n') && !tf_eof(f))
            why = format("a line longer than %d characters, or a NUL byte: not a monitor export", kExportLineMax - 1);
        if (!why.empty() || !reader.line(std::string(buf.data(), len), lineNo, &why)) break;
    }
    tf_close(f);
    if (!why.empty()) return fail(lineNo, why);
    long where = 0;
    if (!finish(reader, out, &where, &why)) return fail(where, why);
    return true;
}

}  // namespace study
