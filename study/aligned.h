// Tables as aligned plain text, for a terminal: each table's heading, the columns padded to their
// widest cell (numbers to the right), a rule under the titles, a mark before each row a reader's
// eye must find, and the closing line. Nothing is escaped; control characters a name may hold are
// shown as '?', so a file cannot steer the terminal.
#ifndef ZAVRIKON_STUDY_ALIGNED_H
#define ZAVRIKON_STUDY_ALIGNED_H

#include <cstddef>
#include <string>
#include <vector>

#include "table.h"

namespace study {

// The mark before a row that exceeds its limits.
inline constexpr char kExceedsMark[] = "!";

void aligned_tables(const std::vector<Table>& tables, const TextSink& put);

// A text as a terminal may show it: control characters (C0, DEL, and C1 however written) as '?'.
std::string terminal_safe(const std::string& s);
// The columns a text takes on a terminal: its characters where it is UTF-8, else its bytes.
size_t display_width(const std::string& s);

}  // namespace study

#endif
