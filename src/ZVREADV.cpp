// The bus voltage solution reader and the bus and harmonic list operations.
#include "ZVREADV.h"

#include <cstdlib>
#include <cstring>

#include "formats.h"

PlotRecStructure* InsertPlotList(PlotRecStructure* List, PlotRecStructure* NewRec) {
    NewRec->next = List;
    return NewRec;
}

HarmRecStructure* InsertHarmList(HarmRecStructure* List, HarmRecStructure* NewRec) {
    NewRec->next = List;
    return NewRec;
}

// Unlinks the first record matching the key (BusNo, PlotType, and the case) into *RecPtr (null
// when none matches) and frees the key.
void PullPlotRec(PlotRecStructure** RecPtr, PlotRecStructure** ListPtr) {
    PlotRecStructure* Key = *RecPtr;
    PlotRecStructure* Prev = nullptr;
    PlotRecStructure* Found = nullptr;
    for (PlotRecStructure* Rec = *ListPtr; Key && Rec; Prev = Rec, Rec = Rec->next) {
        if (Rec->BusNo == Key->BusNo && Rec->PlotType == Key->PlotType && Rec->iCase == Key->iCase) {
            Found = Rec;
            break;
        }
    }
    if (Found) {
        if (Prev)
            Prev->next = Found->next;
        else
            *ListPtr = Found->next;
    }
    std::free(Key);
    *RecPtr = Found;
}

PlotRecStructure* DestroyPlotList(PlotRecStructure* List) {
    while (List) {
        PlotRecStructure* Next = List->next;
        std::free(List);
        List = Next;
    }
    return nullptr;
}

HarmRecStructure* DestroyHarmList(HarmRecStructure* List) {
    while (List) {
        HarmRecStructure* Next = List->next;
        std::free(List);
        List = Next;
    }
    return nullptr;
}

void GetQuotedPiece(const char* szRest, int iPiece, char* szName, size_t nSize) {
    study::quoted_piece(szRest, iPiece, szName, nSize);
}

void StoreTitle(const char* szLine) {
    size_t n = szLine ? std::strlen(szLine) : 0;
    if (n > sizeof(szDataFileDesc) - 1) n = sizeof(szDataFileDesc) - 1;
    if (n) std::memcpy(szDataFileDesc, szLine, n);
    szDataFileDesc[n] = '\0';
}

static PlotRecStructure* NewBusRecord(int16_t BusNo, const char* szName, char PlotType, int16_t iCase) {
    PlotRecStructure* Rec = static_cast<PlotRecStructure*>(std::calloc(1, sizeof(PlotRecStructure)));
    if (!Rec) return nullptr;
    Rec->BusNo = BusNo;
    Rec->iCase = iCase;
    size_t n = strnlen(szName, sizeof(Rec->BusName) - 1);
    std::memcpy(Rec->BusName, szName, n);
    Rec->BusName[n] = '\0';
    Rec->PlotType = PlotType;
    return Rec;
}

// The list of plottable bus quantities of the file, in reverse file order: a "v" record for every
// fundamental record and an "i" record before it when the current is not zero. Null for a file
// with no fundamental record, one with a record line that cannot be read in full, or one that
// cannot be opened. When memory runs out the list read so far is the result.
PlotRecStructure* ReadVoltagePlotList(void) { return ReadCaseVoltagePlotList(0); }

PlotRecStructure* ReadCaseVoltagePlotList(int16_t iCase) {
    char szLine[study::kHeaderLimit + 1];
    char szRest[study::kVRestLimit + 1];
    char szName[sizeof(PlotRecStructure::BusName)];
    TFILE* ifp = tf_open(DataFileOf(iCase));
    if (!ifp) return nullptr;
    const char* szTitle = tf_gets(szLine, sizeof(szLine), ifp);
    if (iCase == 0) StoreTitle(szTitle);
    for (int i = 1; i < study::kVHeaderLines; ++i) tf_gets(szLine, sizeof(szLine), ifp);

    // Fields of a record: HarmOrder, ExtBus, VMag, VAngDeg, IMag, IAngDeg. Every record must be
    // whole; only a fundamental one is taken further, with its rest of line. The pass reads every
    // record, so it indexes the file for ReadHarmList on the way.
    PlotRecStructure* List = nullptr;
    TFRECORD Fields;
    tf_index_begin(ifp, DATA_VSOLN);
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, study::kVRecord, &Fields);
        bool bFundamental = n == 6 && tf_recis(&Fields, 0, 1);  // its order is 1.0
        int16_t ExtBus = tf_recint(&Fields, 1);
        float IMag = 0;
        if (bFundamental) {  // before the next read, which may move the numbers
            IMag = tf_recreal(&Fields, 4);
            if (!tf_gets(szRest, sizeof(szRest), ifp)) szRest[0] = '\0';
        } else {
            tf_skipline(ifp, sizeof(szRest));
        }
        if (n == EOF) break;
        tf_index_key(ifp, ExtBus, n == 6);
        if (n < 6) {
            List = DestroyPlotList(List);
            break;
        }
        if (!bFundamental) continue;
        GetQuotedPiece(szRest, study::kBusNamePiece, szName, sizeof(szName));
        PlotRecStructure* Rec = NewBusRecord(ExtBus, szName, 'v', iCase);
        if (!Rec) break;
        List = InsertPlotList(List, Rec);
        if (IMag != 0.0f) {
            Rec = NewBusRecord(ExtBus, szName, 'i', iCase);
            if (!Rec) break;
            List = InsertPlotList(List, Rec);
        }
    }
    tf_close(ifp);
    return List;
}

// Every harmonic of the quantity Plot names, from its case's file, in reverse file order,
// magnitudes divided by 100.
// A record line that cannot be read in full makes no record; a file that can no longer be opened
// gives an empty list. Only the chunks of the file that may hold the bus are read when the file
// is the one ReadVoltagePlotList (or the last whole pass) indexed; the result is the same.
HarmRecStructure* ReadHarmList(PlotRecStructure* Plot) {
    if (!Plot) return nullptr;
    int16_t BusNo = Plot->BusNo;
    char PlotType = Plot->PlotType;
    const char* szFile = DataFileOf(Plot->iCase);
    TFILE* ifp = tf_open_key(szFile, DATA_VSOLN, BusNo);
    if (!ifp) {
        ifp = tf_open(szFile);
        if (!ifp) return nullptr;
        for (int i = 0; i < study::kVHeaderLines; ++i) tf_skipline(ifp, study::kHeaderLimit + 1);
        tf_index_begin(ifp, DATA_VSOLN);
    }

    // Fields of a record: HarmOrder, ExtBus, VMag, VAngDeg, IMag, IAngDeg. Only the bus number
    // of every record is converted; the other numbers only for the records of the bus.
    int iMag = PlotType == 'i' ? 4 : 2;
    HarmRecStructure* List = nullptr;
    TFRECORD Fields;
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, study::kVRecord, &Fields);
        int16_t ExtBus = tf_recint(&Fields, 1);
        bool bTake = n == 6 && ExtBus == BusNo;
        float HarmOrder = 0, Mag = 0, AngDeg = 0;
        if (bTake) {  // before the next read, which may move the numbers
            HarmOrder = tf_recreal(&Fields, 0);
            Mag = tf_recreal(&Fields, iMag);
            AngDeg = tf_recreal(&Fields, iMag + 1);
        }
        tf_skipline(ifp, study::kVRestLimit + 1);
        if (n == EOF) break;
        tf_index_key(ifp, ExtBus, n == 6);
        if (!bTake) continue;
        HarmRecStructure* Rec = static_cast<HarmRecStructure*>(std::calloc(1, sizeof(HarmRecStructure)));
        if (!Rec) break;
        Rec->iOrder = HarmOrder;
        Rec->fMag = static_cast<float>(Mag / 100.0);
        Rec->fAngDeg = AngDeg;
        List = InsertHarmList(List, Rec);
    }
    tf_close(ifp);
    return List;
}
