// Tables as Markdown.
#include "markdown.h"

namespace study {
namespace {

std::string md_field(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        // An unescaped bar would end the cell early and shift the rest of the row.
        if (c == '|') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

// The line is built whole and handed to the sink in one call: cells "5" and "4" give "| 5 | 4 |".
void put_line(const TextSink& put, const std::vector<std::string>& cells) {
    std::string line = "|";
    for (const std::string& c : cells) {
        line.push_back(' ');
        line.append(md_field(c));
        line.append(" |");
    }
    line.push_back('\n');
    put(line);
}

}  // namespace

void markdown_table(const Table& table, const TextSink& put) {
    if (!table.heading.empty()) put("## " + md_field(table.heading) + "\n\n");
    std::vector<std::string> titles;
    for (const Column& c : table.columns) titles.push_back(c.title);
    put_line(put, titles);
    std::string rule = "|";
    // One mark a column, to match the titles above: a numeric column and then a text one give
    // "|---:|---|".
    for (const Column& c : table.columns) rule.append(c.numeric ? "---:|" : "---|");
    put(rule + "\n");
    for (size_t i = 0; i < table.rows; ++i) put_line(put, table.row(i));
    // Without the blank line Markdown would take the closing text as one more row.
    if (!table.closing.empty()) put("\n" + table.closing + "\n");
}

void markdown_tables(const std::vector<Table>& tables, const TextSink& put) {
    for (size_t k = 0; k < tables.size(); ++k) {
        if (k) put("\n");
        markdown_table(tables[k], put);
    }
}

}  // namespace study
