// Tables as Markdown: a header row of the columns' titles, numbers aligned right, a bar in a cell
// escaped, and the table's closing line after a blank line.
#ifndef ZAVRIKON_STUDY_MARKDOWN_H
#define ZAVRIKON_STUDY_MARKDOWN_H

#include <string>

#include "table.h"

namespace study {

void markdown_table(const Table& table, const TextSink& put);

}  // namespace study

#endif
