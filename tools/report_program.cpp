// The program's checks, lists and measures as the report calls them.
#include "report_program.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "ZVCOMMON.h"
#include "ZVDRAWI.h"
#include "ZVDRAWV.h"
#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"

namespace report {
namespace {

const char kReadError[] = "File Reading Error";

// In Open's own words: a file not of the kind is told what it seems to be where that can be told.
bool refuse_as_open(study::PassError e, Refusal* why) {
    why->caption = kReadError;
    if (e == study::PassError::CannotOpen) {
        why->text = "Data file cannot be opened for reading";
        return false;
    }
    char text[300];
    DataFileRefusal(szDataFileName, data_type, text, sizeof text);
    why->text = text;
    return false;
}

typedef void (*ChartMeasure)(HWND, HarmRecStructure*, float*, int16_t*, float*);

// A percentage as the label prints it (FormatPercent), without its padding and percent sign.
void label_percent(float f, char* out, size_t size) {
    char s[64];
    FormatPercent(s, sizeof s, f);
    const char* p = s;
    while (*p == ' ') ++p;
    size_t n = std::strlen(p);
    if (n > 0 && p[n - 1] == '%') --n;
    if (n >= size) n = size - 1;
    std::memcpy(out, p, n);
    out[n] = '\0';
}

// The order of the harmonic the measure takes as the largest, as the file gives it: the measure
// walks the list from its head (the last record in the file), from its own start, and keeps the
// first of equal ones. 0 where none is above that start, as the label shows.
float largest_order(const HarmRecStructure* list) {
    float largest = MAXSEARCH_START, order = 0;
    for (const HarmRecStructure* p = list; p; p = p->next)
        if (p->iOrder != 1.0f && p->fMag > largest) {
            largest = p->fMag;
            order = p->iOrder;
        }
    return order;
}

// The chart's measure of an item: its harmonics made into a list as the chart's readers make it
// (each record at the head, so the measure walks them in the reverse of file order).
template <ChartMeasure Measure>
study::LabelFigures measured(const study::Harmonic* inFileOrder, size_t count) {
    static std::vector<HarmRecStructure> nodes;
    nodes.assign(count, HarmRecStructure{});
    HarmRecStructure* list = nullptr;
    for (size_t k = 0; k < count; ++k) {
        nodes[k].iOrder = inFileOrder[k].order;
        nodes[k].fMag = inFileOrder[k].mag;
        list = InsertHarmList(list, &nodes[k]);
    }
    float thd, maxPercent;
    int16_t maxHarm;
    // With no window: the measures take one only to own their messages, and show none.
    Measure(nullptr, list, &thd, &maxHarm, &maxPercent);
    study::LabelFigures f;
    if (std::isnan(thd)) return f;  // no usable fundamental: the label says undef
    f.defined = true;
    label_percent(thd, f.thd, sizeof f.thd);
    f.largestOrder = largest_order(list);
    label_percent(maxPercent, f.largestPercent, sizeof f.largestPercent);
    return f;
}

// The branches or bus pairs Open offers: the program's own list, as the study core takes it.
std::vector<study::PairItem> offered_pairs(const char* separator) {
    I_RecStructure* list = read_isl_list(nullptr);
    std::vector<study::PairEntry> entries;
    for (const I_RecStructure* p = list; p; p = p->next)
        entries.push_back({p->from_BusNo, p->to_BusNo, p->Circuit, p->bParallel != 0, p->from_BusName, p->to_BusName});
    std::vector<study::PairItem> items = study::offered_pairs(entries, separator);
    destroy_isl_buslist(list);
    return items;
}

}  // namespace

bool check_as_open(Refusal* why) {
    TFILE* ifp = tf_open(szDataFileName);
    if (!ifp) return refuse_as_open(study::PassError::CannotOpen, why);
    int valid = data_type == DATA_VSOLN ? GetDataFormat(ifp) : i_format_valid(ifp);
    tf_close(ifp);
    return valid == 1 || refuse_as_open(study::PassError::NotTheKind, why);
}

bool make_report(const study::ReportOptions& options, study::Report* report, Refusal* why) {
    study::ReportFailure failure;
    const char* path = szDataFileName;
    bool made;
    if (options.kind == DATA_VSOLN) {
        made = study::bus_report(path, options, measured<CalculateTHDv>, report, &failure);
    } else {
        std::vector<study::PairItem> items = offered_pairs(options.kind == DATA_ISOLN ? " -> " : " / ");
        if (items.empty()) return refuse_as_open(study::PassError::NotTheKind, why);
        made = options.kind == DATA_ISOLN
                   ? study::branch_report(path, options, items, measured<CalculateTHD>, report, &failure)
                   : study::scan_report(path, options, items, report, &failure);
    }
    if (made) return true;
    if (failure.refusal != study::PassError::None) return refuse_as_open(failure.refusal, why);
    why->caption.clear();
    why->text = failure.why;
    return false;
}

}  // namespace report
