// Tables as aligned plain text.
#include "aligned.h"

#include <algorithm>

namespace study {
namespace {

// The length of the UTF-8 sequence starting at s[i] (0 when none starts there), and its code point.
size_t utf8_sequence(const std::string& s, size_t i, unsigned* code) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so 2 bytes. A continuation byte
    // (0x80 to 0xBF) or 0xF8 and above fits no case and gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Must come before the loop below, which reads s[i + k] without a bound of its own; a sequence
    // cut off by the end of the text is refused here.
    if (n == 0 || i + n > s.size()) return 0;
    *code = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        *code = (*code << 6) | (d & 0x3F);
    }
    // The least code point each length may carry, so an overlong form is refused: C0 AF decodes to
    // 0x2F, below 0x80. Surrogates and values past 0x10FFFF are refused too.
    static const unsigned kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (*code < kLeast[n] || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return 0;
    return n;
}

bool valid_utf8(const std::string& s) {
    unsigned code = 0;
    // The condition sets n before the step adds it, and a 0 returns at once, so the loop cannot
    // stand still. An empty text is valid.
    for (size_t i = 0, n; i < s.size(); i += n)
        if ((n = utf8_sequence(s, i, &code)) == 0) return false;
    return true;
}

bool control(unsigned code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// The min keeps the unsigned subtraction from wrapping: a cell wider than its column gets no
// padding and is not cut.
std::string padded(const std::string& cell, size_t width, bool right) {
    std::string pad(width - std::min(width, display_width(cell)), ' ');
    return right ? pad + cell : cell + pad;
}

void trim_end(std::string* line) {
    while (!line->empty() && line->back() == ' ') line->pop_back();
}

// One line of cells, each padded to its column.
std::string line_of(const std::vector<std::string>& cells, const std::vector<size_t>& widths, const Table& t,
                    const std::string& mark) {
    std::string line = mark;
    for (size_t c = 0; c < widths.size(); ++c) {
        if (c) line += "  ";
        // A row with too few cells gets blanks, which keeps the later columns in place; cells
        // beyond the last column are dropped.
        line += padded(c < cells.size() ? cells[c] : std::string(), widths[c], t.columns[c].numeric);
    }
    trim_end(&line);
    return line + "\n";
}

// Both passes of aligned_table take their cells here, so the widths are measured on the very text
// that is printed.
std::vector<std::string> safe_row(const Table& t, size_t i) {
    std::vector<std::string> cells = t.row(i);
    for (std::string& c : cells) c = terminal_safe(c);
    return cells;
}

// Widths need every row before the first line can go out, so t.row is called twice for each row
// and must give the same cells both times.
void aligned_table(const Table& t, const TextSink& put) {
    std::vector<size_t> widths;
    for (const Column& c : t.columns) widths.push_back(display_width(c.title));
    bool anyMarked = false;
    for (size_t i = 0; i < t.rows; ++i) {
        std::vector<std::string> cells = safe_row(t, i);
        for (size_t c = 0; c < widths.size() && c < cells.size(); ++c) widths[c] = std::max(widths[c], display_width(cells[c]));
        anyMarked = anyMarked || (t.marked && t.marked(i));
    }
    // sizeof counts the terminating null, so "!" gives 2 blanks, as wide as the mark and its space
    // in markText. Without a marked row there is no margin at all.
    std::string blank = anyMarked ? std::string(sizeof kExceedsMark, ' ') : std::string();
    std::string markText = anyMarked ? std::string(kExceedsMark) + " " : std::string();
    if (!t.heading.empty()) put(terminal_safe(t.heading) + "\n\n");
    std::vector<std::string> titles, rules;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        titles.push_back(t.columns[c].title);
        rules.push_back(std::string(widths[c], '-'));
    }
    put(line_of(titles, widths, t, blank));
    put(line_of(rules, widths, t, blank));
    for (size_t i = 0; i < t.rows; ++i) put(line_of(safe_row(t, i), widths, t, t.marked && t.marked(i) ? markText : blank));
    if (!t.closing.empty()) put("\n" + terminal_safe(t.closing) + "\n");
}

}  // namespace

// One bad sequence makes the whole text count as single bytes, and then each byte from 0x80 to
// 0x9F becomes '?'. In valid UTF-8 the pair C2 9B is one C1 character and gives one '?'.
std::string terminal_safe(const std::string& s) {
    bool utf8 = valid_utf8(s);
    std::string out;
    unsigned code = 0;
    for (size_t i = 0, n; i < s.size(); i += n) {
        n = utf8 ? utf8_sequence(s, i, &code) : 1;
        if (!utf8) code = static_cast<unsigned char>(s[i]);
        if (control(code))
            out += '?';
        else
            out.append(s, i, n);
    }
    return out;
}

// Continuation bytes are left out of the count, so a two-byte letter takes one column.
size_t display_width(const std::string& s) {
    if (!valid_utf8(s)) return s.size();
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

void aligned_tables(const std::vector<Table>& tables, const TextSink& put) {
    for (size_t k = 0; k < tables.size(); ++k) {
        if (k) put("\n");
        aligned_table(tables[k], put);
    }
}

}  // namespace study
