// What zavrikon-report takes from the program: Open's format checks and messages, the branches
// and bus pairs its selection dialog offers, and the charts' own measures, handed to the study
// core's report. The tool and its fuzz target share it.
#ifndef ZAVRIKON_TOOLS_REPORT_PROGRAM_H
#define ZAVRIKON_TOOLS_REPORT_PROGRAM_H

#include <string>

#include "report.h"

namespace report {

// Why a file has no report: Open's own refusal (its caption and text), or a reason of the
// report's (caption empty).
struct Refusal {
    std::string caption;
    std::string text;
};

// Open's check of the first record of the data file (szDataFileName) as data_type's kind.
bool check_as_open(Refusal* why);

// The report of the data file (szDataFileName) as data_type's kind, once its check passed.
bool make_report(const study::ReportOptions& options, study::Report* report, Refusal* why);

}  // namespace report

#endif
