// Tables as Markdown: each table's heading as a heading, a header row of the columns' titles,
// numbers aligned right, a bar in a cell escaped, and the table's closing line after a blank line.
#ifndef ZAVRIKON_STUDY_MARKDOWN_H
#define ZAVRIKON_STUDY_MARKDOWN_H

#include <string>
#include <vector>

#include "table.h"

namespace study {

void markdown_table(const Table& table, const TextSink& put);
// Tables one after the other, a blank line between.
void markdown_tables(const std::vector<Table>& tables, const TextSink& put);

}  // namespace study

#endif
