// Fuzz target: the importer over any bytes as an OpenDSS monitor export.
//
// Which kind, conductor and solve are asked for, and in what pieces the bytes arrive, come from a
// hash of the input, so a run is repeatable. Besides the sanitizers, it holds the reading to what
// follows from its rules:
// - the fast reading and the reference one agree: the same block, row for row and number for
//   number, or the same refusal at the same line; so do the bytes whole and in pieces;
// - a block taken is in rising order with no order twice, every array as long as its rows, the
//   power flow's row once at most and at order 1, and order 1 in it where the kind needs one;
// - a solution file made of it opens in the program: its format check takes the first record,
//   and the reader lists its items.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"
#include "fuzz_support.h"
#include "opendss_export.h"
#include "opendss_import.h"

namespace {

// FNV-1a over the input: the knobs of a run.
uint32_t hash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t k = 0; k < size; ++k) h = (h ^ data[k]) * 16777619u;
    return h;
}

void requireSame(const study::MonitorExport& a, const study::MonitorExport& b, const char* what) {
    fuzz::require(a.rows.size() == b.rows.size() && a.conductors.size() == b.conductors.size(), what);
    for (size_t k = 0; k < a.rows.size(); ++k) {
        const study::ExportRow &x = a.rows[k], &y = b.rows[k];
        fuzz::require(x.order == y.order && x.line == y.line && x.powerFlow == y.powerFlow, what);
    }
    for (size_t c = 0; c < a.conductors.size(); ++c) {
        const study::ConductorValues &x = a.conductors[c], &y = b.conductors[c];
        fuzz::require(x.conductor == y.conductor && x.v == y.v && x.vang == y.vang && x.i == y.i && x.iang == y.iang, what);
    }
    fuzz::require(a.largestV == b.largestV && a.largestI == b.largestI && a.block == b.block &&
                      a.blocks == b.blocks && a.blockLine == b.blockLine,
                  what);
}

void requireWellFormed(const study::MonitorExport& e, SolutionKind kind) {
    bool fundamental = false;
    int powerFlow = 0;
    for (size_t k = 0; k < e.rows.size(); ++k) {
        if (k > 0) fuzz::require(e.rows[k - 1].orderf < e.rows[k].orderf, "a block not in rising order");
        fuzz::require(e.rows[k].order > 0, "an order not above 0");
        fuzz::require(!e.rows[k].powerFlow || e.rows[k].orderf == 1.0f, "a power flow's row at another order");
        powerFlow += e.rows[k].powerFlow;
        fundamental |= e.rows[k].orderf == 1.0f;
    }
    fuzz::require(powerFlow <= 1, "two power flow's rows in a block");
    fuzz::require(fundamental || kind == DATA_ZSOLN, "a block without order 1 taken for a bus or branch file");
    for (const study::ConductorValues& c : e.conductors) {
        size_t n = e.rows.size();
        bool v = kind != DATA_ISOLN, i = kind != DATA_ZSOLN;
        fuzz::require(c.v.size() == (v ? n : 0) && c.vang.size() == (v ? n : 0), "voltages not one a row");
        fuzz::require(c.i.size() == (i ? n : 0) && c.iang.size() == (i ? n : 0), "currents not one a row");
    }
}

// The solution file made of the export opens in the program.
void requireOpens(const std::string& exportPath, const study::ExportRequest& rq) {
    study::ImportOptions o;
    o.kind = rq.kind;
    o.phase = rq.phase;
    o.block = rq.block;
    study::ImportResult result;
    study::ImportInput in{exportPath, exportPath, "bus", "other"};
    if (!study::import_solution(o, {in}, &result)) return;
    static const std::string out = fuzz::scratch() + "/solution.csv";
    std::string text = study::solution_text(result);
    fuzz::write_file(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::snprintf(szDataFileName, sizeof szDataFileName, "%s", out.c_str());
    data_type = rq.kind;
    TFILE* f = tf_open(szDataFileName);
    fuzz::require(f != nullptr, "the solution file cannot be opened");
    int ok = rq.kind == DATA_VSOLN ? GetDataFormat(f) : i_format_valid(f);
    tf_close(f);
    fuzz::require(ok == 1, "the program's format check refuses the solution file");
    if (rq.kind == DATA_VSOLN) {
        PlotRecStructure* list = ReadVoltagePlotList();
        fuzz::require(list != nullptr, "the bus reader lists nothing of the solution file");
        DestroyPlotList(list);
    } else {
        I_RecStructure* list = read_isl_list(nullptr);
        fuzz::require(list != nullptr, "the branch reader lists nothing of the solution file");
        destroy_isl_buslist(list);
    }
    data_type = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratch() + "/x_Mon_m_1.csv";
    int fdsBefore = fuzz::open_fds();
    uint32_t knobs = hash(data, size);
    const SolutionKind kinds[] = {DATA_VSOLN, DATA_ISOLN, DATA_ZSOLN};
    study::ExportRequest rq;
    rq.kind = kinds[knobs % 3];
    rq.phase = static_cast<long>((knobs >> 2) % 4);  // 0: every conductor
    rq.block = static_cast<long>((knobs >> 4) % 3);  // 0: the last
    size_t piece = 1 + (knobs >> 6) % 97;
    const char* text = reinterpret_cast<const char*>(data);

    study::MonitorExport whole, reference, pieces;
    study::Message wholeErr, referenceErr, piecesErr;
    bool ok = study::parse_monitor_export(text, size, 0, path, rq, &whole, &wholeErr);
    study::ExportRequest slow = rq;
    slow.referenceOnly = true;
    bool okReference = study::parse_monitor_export(text, size, 0, path, slow, &reference, &referenceErr);
    bool okPieces = study::parse_monitor_export(text, size, piece, path, rq, &pieces, &piecesErr);
    fuzz::require(ok == okReference && ok == okPieces, "the readings disagree on whether the export reads");
    if (!ok) {
        fuzz::require(wholeErr.where == referenceErr.where && wholeErr.what == referenceErr.what,
                      "the fast and the reference reading refuse differently");
        fuzz::require(wholeErr.where == piecesErr.where && wholeErr.what == piecesErr.what,
                      "the export in pieces is refused otherwise");
    } else {
        requireSame(whole, reference, "the fast and the reference reading differ");
        requireSame(whole, pieces, "the export in pieces reads otherwise");
        requireWellFormed(whole, rq.kind);
        fuzz::write_file(path, data, size);
        study::MonitorExport fromFile;
        study::Message fileErr;
        fuzz::require(study::read_monitor_export(path, rq, &fromFile, &fileErr), "the file reads otherwise than its bytes");
        requireSame(whole, fromFile, "the file reads otherwise than its bytes");
        requireOpens(path, rq);
    }
    fuzz::require(fuzz::open_fds() == fdsBefore, "the importer left a file open");
    return 0;
}
