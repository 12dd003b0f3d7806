// Fuzz target: the format checks and the three solution readers over any bytes as a data file.
//
// Besides the sanitizers, it holds the readers to what follows from their rules: the title and
// the names always fit their fields, and every listed bus quantity has its fundamental among its
// harmonics. (The checks also look at what follows a first record's numbers, which the readers
// do not, so a reader may list a file its check refuses; Open then keeps nothing.) Nothing may
// stay open.
#include <cstdio>
#include <cstring>
#include <string>

#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"
#include "fuzz_support.h"

namespace {

// The readers look at this many records of a list at most: enough for every path, and bounded.
constexpr int kMaxRecords = 6;

int check(int kind) {
    data_type = static_cast<int16_t>(kind);
    TFILE* f = tf_open(szDataFileName);
    fuzz::require(f != nullptr, "the data file cannot be opened");
    int ok = kind == 2 ? GetDataFormat(f) : i_format_valid(f);
    tf_close(f);
    fuzz::require(ok == 0 || ok == 1, "a format check returned neither 0 nor 1");
    return ok;
}

void requireTerminated(const char* field, size_t size, const char* what) {
    fuzz::require(strnlen(field, size) < size, what);
}

bool hasFundamental(const HarmRecStructure* h) {
    for (; h; h = h->next)
        if (h->iOrder == 1.0f) return true;
    return false;
}

void busFile() {
    check(2);
    data_type = 2;
    PlotRecStructure* list = ReadVoltagePlotList();
    requireTerminated(szDataFileDesc, sizeof szDataFileDesc, "the title overran szDataFileDesc");
    int n = 0;
    for (PlotRecStructure* p = list; p && n < kMaxRecords; p = p->next, ++n) {
        requireTerminated(p->BusName, sizeof p->BusName, "a bus name overran BusName");
        fuzz::require(p->PlotType == 'v' || p->PlotType == 'i', "a bus record of no kind");
        HarmRecStructure* h = ReadHarmList(p);
        fuzz::require(hasFundamental(h), "a listed bus quantity without its fundamental");
        DestroyHarmList(h);
    }
    DestroyPlotList(list);
    // A key of no listed bus walks every record line all the same.
    PlotRecStructure key{};
    key.BusNo = 1;
    key.PlotType = 'i';
    DestroyHarmList(ReadHarmList(&key));
}

void branchFile(int kind) {
    check(kind);
    data_type = static_cast<int16_t>(kind);
    I_RecStructure* list = read_isl_list(nullptr);
    requireTerminated(szDataFileDesc, sizeof szDataFileDesc, "the title overran szDataFileDesc");
    int n = 0;
    for (I_RecStructure* p = list; p && n < kMaxRecords; p = p->next, ++n) {
        requireTerminated(p->from_BusName, sizeof p->from_BusName, "a name overran from_BusName");
        requireTerminated(p->to_BusName, sizeof p->to_BusName, "a name overran to_BusName");
        fuzz::require(p->HarmList == nullptr, "a listed branch that holds harmonics");
        HarmRecStructure* h = kind == 1 ? i_ReadHarmList(p) : z_ReadHarmList(p);
        if (kind == 3)
            for (HarmRecStructure* r = h; r; r = r->next)
                fuzz::require(static_cast<double>(r->fMag) > 1e-7, "an impedance harmonic not above 1e-7");
        i_DestroyHarmList(h);
    }
    destroy_isl_buslist(list);
    I_RecStructure key{};
    key.from_BusNo = 1;
    key.to_BusNo = 2;
    key.Circuit = kind == 1 ? 1 : 0;
    i_DestroyHarmList(kind == 1 ? i_ReadHarmList(&key) : z_ReadHarmList(&key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratch() + "/data.csv";
    int fdsBefore = fuzz::open_fds();
    fuzz::write_file(path, data, size);
    std::snprintf(szDataFileName, sizeof szDataFileName, "%s", path.c_str());

    busFile();
    branchFile(1);
    branchFile(3);
    check(0);  // no kind: the branch check refuses without reading a record

    data_type = 0;
    fuzz::require(fuzz::open_fds() == fdsBefore, "a reader left a file open");
    return 0;
}
