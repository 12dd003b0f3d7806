// Tables as CSV.
#include "csv.h"

namespace study {
namespace {

void append_line(std::string* out, const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out->push_back(',');
        out->append(csv_field(cells[i]));
    }
    out->push_back('\n');
}

}  // namespace

std::string csv_field(const std::string& value) {
    if (value.find_first_of(",\"\n\r") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

std::string csv_table(const Table& table) {
    std::string out;
    std::vector<std::string> names;
    for (const Column& c : table.columns) names.push_back(c.name);
    append_line(&out, names);
    for (size_t i = 0; i < table.rows; ++i) append_line(&out, table.row(i));
    return out;
}

}  // namespace study
