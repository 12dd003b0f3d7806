// The study as one self-contained web page: its heading, the inputs with their sizes and SHA-256,
// the command line and version, the summary, the limits applied, the item tables (plain tables a
// small inline script sorts by any column, by mouse or keyboard), the charts as inline SVG, and the
// rows' CSV as a download link. Nothing in it refers to anything outside the file: no script,
// style, font or picture to fetch, so it opens offline and the same inputs give the same bytes.
#ifndef ZAVRIKON_STUDY_HTML_H
#define ZAVRIKON_STUDY_HTML_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "table.h"

namespace study {

struct HtmlInput {
    std::string name;    // as the command line gave it
    uint64_t size = 0;   // bytes
    std::string sha256;  // hex
};

// One chart: its title, a text alternative for those who cannot see it, and the <svg> element as
// the chart's SVG translation wrote it (without the XML declaration).
struct HtmlChart {
    std::string title;
    std::string alt;
    std::string svg;
};

// Charts shown side by side (an item's spectrum and waveform), under one caption.
struct HtmlFigure {
    std::string caption;
    std::vector<HtmlChart> charts;
};

struct HtmlPage {
    std::string title;  // the study's own title: its file's first header line
    std::vector<HtmlInput> inputs;
    std::string commandLine;
    std::string program;  // "zavrikon-report 2.0.0"
    std::string stamp;    // when it was written; empty: not said (the same inputs, the same bytes)
    std::vector<std::string> summary;
    std::vector<Table> limits;  // the limits applied, each table with its heading
    std::vector<Table> tables;  // the item tables, each with its heading and closing line
    std::string csv;            // the rows as CSV, offered for download
    std::string csvName;        // the download's file name
    std::string chartsHeading;
    std::string chartsNote;     // a line under the charts' heading (why some are not shown)
    std::vector<HtmlFigure> figures;
    size_t collapseAbove = 300;  // a table of more rows is folded away (whole, under <details>)
};

void html_page(const HtmlPage& page, const TextSink& put);

// Text as HTML shows it: & < > " and ' as references; control characters (but tab and line
// ends) as U+FFFD, which HTML does not allow as characters; bytes that are not UTF-8 taken as
// Windows-1252, as the program's own strings are.
std::string html_text(const std::string& s);

// Bytes as base64 (RFC 4648), for a data: URL.
std::string base64(const std::string& bytes);

}  // namespace study

#endif
