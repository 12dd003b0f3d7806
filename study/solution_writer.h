// Solution files written as study programs write them: records grouped by harmonic order, fields
// in fixed-width columns padded with blanks, each line within the program's read limits, and a
// header line naming the columns over them.
#ifndef ZAVRIKON_STUDY_SOLUTION_WRITER_H
#define ZAVRIKON_STUDY_SOLUTION_WRITER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kinds.h"

namespace study {

// One bus (VSOLN), branch (ISOLN) or bus pair (ZSOLN), and its values order by order.
struct SolutionItem {
    int from = 0, to = 0, circuit = 1;
    std::string fromName, toName;    // cut to the program's names already
    std::vector<double> mag, ang;    // VSOLN the voltage, ISOLN the current, ZSOLN the impedance
    std::vector<double> mag2, ang2;  // VSOLN the injected current
};

// The header line naming the kind's columns, each over its column.
std::string column_line(SolutionKind kind);
// Where records go, a block of many at a time; false when they could not be taken.
using BlockSink = std::function<bool(const char* data, size_t size)>;
// The records: a group per order, every item in each group in the order given, handed to `sink`
// in blocks of about 1 MiB; false as soon as the sink fails.
bool write_records(SolutionKind kind, const std::vector<float>& orders, const std::vector<SolutionItem>& items,
                   const BlockSink& sink);
// The same records as one text.
std::string solution_records(SolutionKind kind, const std::vector<float>& orders, const std::vector<SolutionItem>& items);

// An order written so that the program reads back the same single-precision value, with five
// decimals (as the exports write it) when that is enough.
std::string order_text(float order);

}  // namespace study

#endif
