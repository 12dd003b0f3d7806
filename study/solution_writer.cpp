// Writing a solution file's columns and records.
#include "solution_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "text.h"

namespace study {
namespace {

// Turns study results into comma-separated text: for each order, the records of the items are laid
// end to end in one buffer, which goes to the sink whenever it fills. The put helpers write at a
// pointer and return the new end without knowing the buffer's size, so a caller must leave
// kRecordMax bytes free. Column order and widths are set both in the record builder and in the
// header line, and must be changed together.
constexpr size_t kBlock = 1 << 20;
constexpr size_t kRecordMax = 1024;  // room for a record: its numbers, and two names of 256 bytes at most

double angle_of(double a) { return a == 0 ? 0.0 : a; }  // no "-0.0000"

// v at `p` as printf's "%W.PE" (scientific) or "%W.Pf" writes it: std::to_chars rounds the exact
// value as printf does, and is many times quicker. Returns the end.
char* put_real(char* p, double v, int width, int precision, bool scientific) {
    // The largest double has 309 digits before the point; with a sign, the point and four decimals
    // that makes 315 characters.
    char digits[400];
    auto r = std::to_chars(digits, digits + sizeof digits, v,
                           scientific ? std::chars_format::scientific : std::chars_format::fixed, precision);
    int n = static_cast<int>(r.ptr - digits);
    // A number wider than its column is written whole, never cut. At width 13, 123.4 gives the 12
    // characters 1.234000E+02 after one blank.
    for (int pad = width - n; pad > 0; --pad) *p++ = ' ';
    for (int k = 0; k < n; ++k) *p++ = digits[k] == 'e' ? 'E' : digits[k];
    return p;
}

// n at `p` as printf's "%Wd" writes it.
char* put_int(char* p, int n, int width) {
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, n);
    for (int pad = width - static_cast<int>(r.ptr - digits); pad > 0; --pad) *p++ = ' ';
    return std::copy(digits, r.ptr, p);
}

char* put_text(char* p, const std::string& s) { return std::copy(s.begin(), s.end(), p); }

char* put_name(char* p, const std::string& name) {
    *p++ = '"';
    p = std::copy_n(name.begin(), std::min(name.size(), kRecordMax / 4), p);
    *p++ = '"';
    return p;
}

// One record into `out` (kRecordMax bytes at least); its length.
size_t record(SolutionKind kind, const std::string& order, const SolutionItem& it, size_t j, char* out) {
    char* p = put_text(out, order);
    *p++ = ',';
    p = put_int(p, it.from, 6);
    *p++ = ',';
    if (kind != DATA_VSOLN) {
        p = put_int(p, it.to, 6);
        *p++ = ',';
    }
    if (kind == DATA_ISOLN) {
        p = put_int(p, it.circuit, 4);
        *p++ = ',';
    }
    // j is the order's index, so mag and ang, and for VSOLN mag2 and ang2 too, must hold a value
    // for every order.
    p = put_real(p, it.mag[j], 13, 6, true);
    *p++ = ',';
    p = put_real(p, angle_of(it.ang[j]), 10, 4, false);
    *p++ = ',';
    if (kind == DATA_VSOLN) {
        p = put_real(p, it.mag2[j], 13, 6, true);
        *p++ = ',';
        p = put_real(p, angle_of(it.ang2[j]), 10, 4, false);
        *p++ = ',';
    }
    p = put_name(p, it.fromName);
    if (kind != DATA_VSOLN) {
        *p++ = ',';
        p = put_name(p, it.toName);
    }
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

}  // namespace

std::string column_line(SolutionKind kind) {
    switch (kind) {
        case DATA_VSOLN:
            return format("%9s,%6s,%13s,%10s,%13s,%10s,%s\n", "ORDER", "BUS", "VMAG", "VANG", "IMAG", "IANG", "NAME");
        case DATA_ISOLN:
            return format("%9s,%6s,%6s,%4s,%13s,%10s,%s\n", "ORDER", "FROM", "TO", "CKT", "IMAG", "IANG",
                          "FROM NAME,TO NAME");
        default:
            return format("%9s,%6s,%6s,%13s,%10s,%s\n", "ORDER", "BUS", "BUS", "ZMAG", "ZANG", "NAME,NAME");
    }
}

bool write_records(SolutionKind kind, const std::vector<float>& orders, const std::vector<SolutionItem>& items,
                   const BlockSink& sink) {
    // Before each record used is below kBlock, so the extra kRecordMax bytes leave room for one
    // more.
    std::vector<char> block(kBlock + kRecordMax);
    size_t used = 0;
    for (size_t j = 0; j < orders.size(); ++j) {
        std::string order = order_text(orders[j]);
        for (const SolutionItem& it : items) {
            used += record(kind, order, it, j, block.data() + used);
            if (used >= kBlock) {
                if (!sink(block.data(), used)) return false;
                used = 0;
            }
        }
    }
    // Sends the last partial block. Without orders or items the sink is not called and the result
    // is true.
    return used == 0 || sink(block.data(), used);
}

std::string solution_records(SolutionKind kind, const std::vector<float>& orders, const std::vector<SolutionItem>& items) {
    std::string text;
    write_records(kind, orders, items, [&text](const char* data, size_t size) {
        text.append(data, size);
        return true;
    });
    return text;
}

std::string order_text(float order) {
    // Reading the text back decides: the float just above 1 comes back as 1 from five and six
    // decimals, and exactly from seven (1.0000001).
    for (int decimals = 5; decimals < 9; ++decimals) {
        std::string s = format("%9.*f", decimals, static_cast<double>(order));
        if (std::strtof(s.c_str(), nullptr) == order) return s;
    }
    // Nine significant digits tell any two floats apart, so this serves orders too small for eight
    // decimals, such as 1e-12. NaN also ends here, as it equals nothing.
    return format("%9.9g", static_cast<double>(order));
}

}  // namespace study
