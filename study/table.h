// A table as the writers take it: its columns, and its rows made one at a time, so a study of many
// thousand items is never held twice.
#ifndef ZAVRIKON_STUDY_TABLE_H
#define ZAVRIKON_STUDY_TABLE_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace study {

struct Column {
    const char* name;   // a machine's name for it (the CSV header)
    const char* title;  // a reader's (the Markdown header)
    bool numeric;       // numbers, aligned right where the format aligns
};

// Where a writer's text goes, a piece at a time (a line), so that no table is held whole.
typedef std::function<void(const std::string& text)> TextSink;

struct Table {
    // A line above the table for a reader (what it holds, what judges it), where the format has
    // room for one (Markdown, aligned text).
    std::string heading;
    std::vector<Column> columns;
    size_t rows = 0;
    // The cells of row i, one per column, in the order the table shows its rows.
    std::function<std::vector<std::string>(size_t i)> row;
    // Whether row i is one a reader's eye must find (over its limits); empty: none is.
    std::function<bool(size_t i)> marked;
    // A line after the table for a reader, where the format has room for one.
    std::string closing;
};

}  // namespace study

#endif
