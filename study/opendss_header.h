// Whether a file is an OpenDSS monitor export, told by its header line alone: so a program handed
// one where it wants a solution file can say what it is and how to convert it.
#ifndef ZAVRIKON_STUDY_OPENDSS_HEADER_H
#define ZAVRIKON_STUDY_OPENDSS_HEADER_H

#include <string>

namespace study {

// Whether `line` is the header line of an OpenDSS monitor export: column names separated by
// commas (or, in an export saved again by a spreadsheet, semicolons or tabs), blanks, quotes and a
// byte-order mark around them, among them a conductor's V1 or I1 and the solution's own columns,
// Harmonic or Freq (harmonic mode) or hour and t(sec) (time mode). Case is ignored.
bool is_monitor_export_header(const std::string& line);

// The same of the first line that is not blank of the file at `path`; false when it cannot be
// read.
bool looks_like_monitor_export(const std::string& path);

}  // namespace study

#endif
