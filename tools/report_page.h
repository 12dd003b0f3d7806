// The report as one web page (zavrikon-report --format html): the study core's tables and HTML
// writer, with the charts of the worst items drawn by the chart session.
#ifndef ZAVRIKON_TOOLS_REPORT_PAGE_H
#define ZAVRIKON_TOOLS_REPORT_PAGE_H

#include <cstddef>
#include <string>
#include <vector>

#include "compare.h"
#include "judge.h"
#include "report.h"
#include "table.h"

namespace report {

struct PageRequest {
    std::string given;         // FILE as the command line gave it
    std::string absolutePath;  // FILE, absolute
    std::vector<std::string> commandLine;
    std::string program;  // "zavrikon-report VERSION"
    study::LimitsRequest limits;
    study::TableChoice csvChoice;  // the rows as --format csv would write them
    study::TableChoice choice;     // the rows of the item tables
    size_t charts = 12;            // the worst items drawn, at most
    bool stamp = false;            // say when the page was written
};

// Writes the page; `notes` gets a line for standard error where a chart could not be drawn.
// False, with the reason, where an input cannot be read through for its digest.
bool html_report(const PageRequest& request, const study::Report& report, const study::TextSink& put,
                 std::vector<std::string>* notes, std::string* why);
// The same for two cases compared (--against): the comparison's tables and CSV with their change
// columns, both files among the inputs, and the charts of the worst items of the case after.
bool html_comparison(const PageRequest& request, const study::Comparison& comparison, const std::string& beforeGiven,
                     const std::string& beforePath, const study::TextSink& put, std::vector<std::string>* notes,
                     std::string* why);

// An argument as a POSIX shell reads it back: as it is when it holds nothing the shell treats
// specially, else in single quotes.
std::string shell_word(const std::string& arg);

}  // namespace report

#endif
