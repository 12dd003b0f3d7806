// Writing a solution file's columns and records.
#include "solution_writer.h"

#include <cstdlib>

#include "text.h"

namespace study {
namespace {

std::string magnitude_text(double v) { return format("%13.6E", v); }
std::string angle_text(double a) { return format("%10.4f", a == 0 ? 0.0 : a); }  // no "-0.0000"

std::string record(SolutionKind kind, const std::string& order, const SolutionItem& it, size_t j) {
    switch (kind) {
        case DATA_VSOLN:
            return order + format(",%6d,", it.from) + magnitude_text(it.mag[j]) + "," + angle_text(it.ang[j]) + "," +
                   magnitude_text(it.mag2[j]) + "," + angle_text(it.ang2[j]) + ",\"" + it.fromName + "\"\n";
        case DATA_ISOLN:
            return order + format(",%6d,%6d,%4d,", it.from, it.to, it.circuit) + magnitude_text(it.mag[j]) + "," +
                   angle_text(it.ang[j]) + ",\"" + it.fromName + "\",\"" + it.toName + "\"\n";
        default:
            return order + format(",%6d,%6d,", it.from, it.to) + magnitude_text(it.mag[j]) + "," +
                   angle_text(it.ang[j]) + ",\"" + it.fromName + "\",\"" + it.toName + "\"\n";
    }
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

std::string solution_records(SolutionKind kind, const std::vector<float>& orders, const std::vector<SolutionItem>& items) {
    std::string text;
    for (size_t j = 0; j < orders.size(); ++j) {
        std::string order = order_text(orders[j]);
        for (const SolutionItem& it : items) text += record(kind, order, it, j);
    }
    return text;
}

std::string order_text(float order) {
    for (int decimals = 5; decimals < 9; ++decimals) {
        std::string s = format("%9.*f", decimals, static_cast<double>(order));
        if (std::strtof(s.c_str(), nullptr) == order) return s;
    }
    return format("%9.9g", static_cast<double>(order));
}

}  // namespace study
