// Tables as Markdown.
#include "markdown.h"

namespace study {
namespace {

std::string md_field(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (c == '|') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

void append_line(std::string* out, const std::vector<std::string>& cells) {
    out->push_back('|');
    for (const std::string& c : cells) {
        out->push_back(' ');
        out->append(md_field(c));
        out->append(" |");
    }
    out->push_back('\n');
}

}  // namespace

std::string markdown_table(const Table& table) {
    std::string out;
    std::vector<std::string> titles;
    for (const Column& c : table.columns) titles.push_back(c.title);
    append_line(&out, titles);
    out.push_back('|');
    for (const Column& c : table.columns) out.append(c.numeric ? "---:|" : "---|");
    out.push_back('\n');
    for (size_t i = 0; i < table.rows; ++i) append_line(&out, table.row(i));
    if (!table.closing.empty()) out.append("\n" + table.closing + "\n");
    return out;
}

}  // namespace study
