// Tables as CSV.
#include "csv.h"

namespace study {
namespace {

// Builds the whole line first, so the sink gets one call per line.
void put_line(const TextSink& put, const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) line.push_back(',');
        line.append(csv_field(cells[i]));
    }
    line.push_back('\n');
    put(line);
}

}  // namespace

std::string csv_field(const std::string& value) {
    if (value.find_first_of(",\"\n\r") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) {
        // An inner quote is doubled so it can't end the field: 5" bus becomes "5"" bus".
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

void csv_table(const Table& table, const TextSink& put) {
    std::vector<std::string> names;
    for (const Column& c : table.columns) names.push_back(c.name);
    put_line(put, names);
    // Rows are fetched one at a time as they are written; with none, the header still stands.
    for (size_t i = 0; i < table.rows; ++i) put_line(put, table.row(i));
}

}  // namespace study
