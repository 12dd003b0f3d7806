// Tables as CSV: a header row of the columns' names, one line a row, a field quoted where it
// holds a comma, a quote or a line end (RFC 4180's rule), lines ending in a line feed.
#ifndef ZAVRIKON_STUDY_CSV_H
#define ZAVRIKON_STUDY_CSV_H

#include <string>

#include "table.h"

namespace study {

void csv_table(const Table& table, const TextSink& put);
// One field as CSV writes it.
std::string csv_field(const std::string& value);

}  // namespace study

#endif
