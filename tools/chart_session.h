// A headless chart session: the program run over the script backend, each chart drawn from a fresh
// File/Open with its plots added through the selection dialog (a chart of the same plots as the one
// before it by Plot/Redraw in its family), so it is exactly the chart zavrikon-render draws for
// `--kind KIND FILE [--chart spectrum --standard ...] --plot KEY ... --export x.svg`, translated to
// SVG by the same translation. The report draws its charts through it.
#ifndef ZAVRIKON_TOOLS_CHART_SESSION_H
#define ZAVRIKON_TOOLS_CHART_SESSION_H

#include <string>
#include <vector>

#include "kinds.h"
#include "limits/limit_choice.h"

namespace charts {

struct SessionSetup {
    SolutionKind kind = DATA_NONE;
    std::string path;           // the solution file, absolute
    study::LimitChoice limits;  // drawn on spectrum charts (Plot/Limits ...)
};

struct ChartRequest {
    std::vector<std::string> keys;  // up to four, as zavrikon-render's --plot takes them
    bool spectrum = false;          // Plot/Spectrum (bus voltage and branch current files)
};

struct DrawnChart {
    bool drawn = false;
    std::string svg;  // the SVG document, as zavrikon-render --export writes it
    std::string why;  // when not drawn: the program's message, or the reason
};

// Draws every chart asked, in order, in one run of the program in a private folder of its own;
// the caller's current folder is the same after it. `out` gets one entry per request. False, with
// the reason, where the session could not run at all (no font, no private folder).
bool draw_charts(const SessionSetup& setup, const std::vector<ChartRequest>& requests, std::vector<DrawnChart>* out,
                 std::string* why);

// An SVG document's <svg> element: the document without its XML declaration.
std::string svg_element(const std::string& svg);

}  // namespace charts

#endif
