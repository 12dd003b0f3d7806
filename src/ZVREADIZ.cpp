// The branch current and impedance solution readers and the branch list operations.
#include "ZVREADIZ.h"

#include <cstdlib>
#include <cstring>

#include "ZVREADV.h"
#include "formats.h"

I_RecStructure* i_InsertPlotList(I_RecStructure* List, I_RecStructure* NewRec) {
    NewRec->next = List;
    return NewRec;
}

// Unlinks the first record matching the key (from_BusNo, to_BusNo, Circuit, and the case) into
// *RecPtr (null when none matches) and frees the key.
void i_PullPlotRec(I_RecStructure** RecPtr, I_RecStructure** ListPtr) {
    I_RecStructure* Key = *RecPtr;
    I_RecStructure* Prev = nullptr;
    I_RecStructure* Found = nullptr;
    for (I_RecStructure* Rec = *ListPtr; Key && Rec; Prev = Rec, Rec = Rec->next) {
        if (Rec->from_BusNo == Key->from_BusNo && Rec->to_BusNo == Key->to_BusNo &&
            Rec->Circuit == Key->Circuit && Rec->iCase == Key->iCase) {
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

// Frees the records only: a record's HarmList is its owner's to release first.
I_RecStructure* destroy_isl_buslist(I_RecStructure* List) {
    while (List) {
        I_RecStructure* Next = List->next;
        std::free(List);
        List = Next;
    }
    return nullptr;
}

HarmRecStructure* i_DestroyHarmList(HarmRecStructure* List) { return DestroyHarmList(List); }

static HarmRecStructure* NewHarmRecord(float iOrder, float fMag, float fAngDeg) {
    HarmRecStructure* Rec = static_cast<HarmRecStructure*>(std::calloc(1, sizeof(HarmRecStructure)));
    if (!Rec) return nullptr;
    Rec->iOrder = iOrder;
    Rec->fMag = fMag;
    Rec->fAngDeg = fAngDeg;
    return Rec;
}

static int CompareBranches(const void* a, const void* b) {
    const I_RecStructure* x = *static_cast<I_RecStructure* const*>(a);
    const I_RecStructure* y = *static_cast<I_RecStructure* const*>(b);
    if (x->from_BusNo != y->from_BusNo) return x->from_BusNo < y->from_BusNo ? -1 : 1;
    if (x->to_BusNo != y->to_BusNo) return x->to_BusNo < y->to_BusNo ? -1 : 1;
    return x->Circuit < y->Circuit ? -1 : x->Circuit > y->Circuit ? 1 : 0;
}

// Marks every branch whose two buses are joined by more than one circuit. Without memory for the
// sort nothing is marked: the lines then look as they do for single circuits.
static void MarkParallelCircuits(I_RecStructure* List) {
    size_t n = 0;
    for (I_RecStructure* p = List; p; p = p->next) n++;
    if (n < 2) return;
    I_RecStructure** v = static_cast<I_RecStructure**>(std::malloc(n * sizeof(*v)));
    if (!v) return;
    size_t i = 0;
    for (I_RecStructure* p = List; p; p = p->next) v[i++] = p;
    std::qsort(v, n, sizeof(*v), CompareBranches);
    for (size_t first = 0, last; first < n; first = last) {
        for (last = first + 1; last < n && v[last]->from_BusNo == v[first]->from_BusNo &&
                               v[last]->to_BusNo == v[first]->to_BusNo;
             last++) {
        }
        if (v[last - 1]->Circuit != v[first]->Circuit)
            for (size_t k = first; k < last; k++) v[k]->bParallel = 1;
    }
    std::free(v);
}

// The branches (ISOLN) or bus pairs (ZSOLN) of the file's first group of harmonic order, in
// reverse file order. Null for a file with no record line, one whose record lines up to the first
// of the second group cannot all be read in full, or one that cannot be opened. A branch's circuit
// is an integer, as the format check requires of the first record. When memory runs out the list
// read so far is the result.
I_RecStructure* read_isl_list(HWND hWnd) { return read_case_isl_list(hWnd, 0); }

I_RecStructure* read_case_isl_list(HWND /*hWnd: the reader shows nothing itself*/, int16_t iCase) {
    char szLine[study::kHeaderLimit + 1];
    char szRest[study::kListRestLimit + 1];
    TFILE* ifp = tf_open(DataFileOf(iCase));
    if (!ifp) return nullptr;
    const char* szTitle = tf_gets(szLine, sizeof(szLine), ifp);
    if (iCase == 0) StoreTitle(szTitle);
    int nSkip = (data_type == DATA_ZSOLN ? study::kZHeaderLines : study::kIHeaderLines) - 1;
    for (int i = 0; i < nSkip; ++i) tf_gets(szLine, sizeof(szLine), ifp);

    // Of the five numbers HarmOrder, FromBus, ToBus and (ISOLN) Circuit are used; the others are
    // read (they must be there) and never converted.
    const bool bBranches = data_type != DATA_ZSOLN;
    I_RecStructure* List = nullptr;
    TFRECORD Fields;
    float firstharm = 0.0f;
    for (;;) {
        int n = tf_scanrec(ifp, bBranches ? study::kIListRecord : study::kZRecord, &Fields);
        float HarmOrder = tf_recreal(&Fields, 0);  // before the next read, which may move it
        int16_t FromBus = tf_recint(&Fields, 1), ToBus = tf_recint(&Fields, 2);
        int16_t Circuit = bBranches ? tf_recint(&Fields, 3) : 0;
        if (!tf_gets(szRest, sizeof(szRest), ifp)) szRest[0] = '\0';
        if (n == EOF) break;
        if (n < 5) {
            List = destroy_isl_buslist(List);
            break;
        }
        if (firstharm == 0.0f) firstharm = HarmOrder;
        if (HarmOrder != firstharm) break;
        I_RecStructure* Rec = static_cast<I_RecStructure*>(std::calloc(1, sizeof(I_RecStructure)));
        if (!Rec) break;
        Rec->from_BusNo = FromBus;
        Rec->to_BusNo = ToBus;
        Rec->Circuit = Circuit;
        Rec->iCase = iCase;
        GetQuotedPiece(szRest, study::kBusNamePiece, Rec->from_BusName, sizeof(Rec->from_BusName));
        GetQuotedPiece(szRest, study::kToNamePiece, Rec->to_BusName, sizeof(Rec->to_BusName));
        List = i_InsertPlotList(List, Rec);
    }
    tf_close(ifp);
    MarkParallelCircuits(List);
    return List;
}

// A record's key in the file's index: its buses (and circuit) in one number, in their order.
static int64_t BranchKey(int16_t FromBus, int16_t ToBus, int16_t Circuit) {
    return study::branch_key(FromBus, ToBus, Circuit);
}

// The stream of the records of szFile that may hold the key: only the chunks of the file that the index of
// the reader's (iKind's) last whole pass says may hold it, or, with no index for the file as it
// is, the whole file after its iHeaderLines lines of at most iHeaderSize - 1 characters, indexed
// on the way.
static TFILE* OpenForKey(const char* szFile, int16_t iKind, int64_t Key, int iHeaderLines, int iHeaderSize) {
    TFILE* ifp = tf_open_key(szFile, iKind, Key);
    if (ifp) return ifp;
    ifp = tf_open(szFile);
    if (!ifp) return nullptr;
    for (int i = 0; i < iHeaderLines; ++i) tf_skipline(ifp, iHeaderSize);
    tf_index_begin(ifp, iKind);
    return ifp;
}

// Every harmonic of the ISOLN branch Plot names (its from bus, to bus and circuit), from its case's
// file, in reverse file order. A record line that cannot be read in full makes no record; a file that can no
// longer be opened gives an empty list. After the first read of the file, only the chunks that
// may hold the branch are read, while the file stays as it was; the result is the same.
HarmRecStructure* i_ReadHarmList(I_RecStructure* Plot) {
    if (!Plot) return nullptr;
    int16_t from_BusNo = Plot->from_BusNo, to_BusNo = Plot->to_BusNo, Circuit = Plot->Circuit;
    TFILE* ifp = OpenForKey(DataFileOf(Plot->iCase), DATA_ISOLN, BranchKey(from_BusNo, to_BusNo, Circuit), study::kIHeaderLines,
                            study::kIHeaderLimit + 1);
    if (!ifp) return nullptr;

    // Fields: HarmOrder, FromBus, ToBus, Circuit, IMag, IAngDeg. The reals are converted only for
    // the records of the branch.
    HarmRecStructure* List = nullptr;
    TFRECORD Fields;
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, study::kIRecord, &Fields);
        int16_t FromBus = tf_recint(&Fields, 1), ToBus = tf_recint(&Fields, 2), RecCircuit = tf_recint(&Fields, 3);
        bool bTake = n == 6 && FromBus == from_BusNo && ToBus == to_BusNo && RecCircuit == Circuit;
        float HarmOrder = 0, IMag = 0, IAngDeg = 0;
        if (bTake) {  // before the next read, which may move the numbers
            HarmOrder = tf_recreal(&Fields, 0);
            IMag = tf_recreal(&Fields, 4);
            IAngDeg = tf_recreal(&Fields, 5);
        }
        tf_skipline(ifp, study::kIRestLimit + 1);
        if (n == EOF) break;
        tf_index_key(ifp, BranchKey(FromBus, ToBus, RecCircuit), n == 6);
        if (!bTake) continue;
        HarmRecStructure* Rec = NewHarmRecord(HarmOrder, IMag, IAngDeg);
        if (!Rec) break;
        List = InsertHarmList(List, Rec);
    }
    tf_close(ifp);
    return List;
}

// Every harmonic of the ZSOLN bus pair Plot names, in reverse file order; null, with nothing
// left allocated, as soon as one of the pair's magnitudes is not above 1e-7. A record line that
// cannot be read in full makes no record; a file that can no longer be opened gives null. After
// a read of the whole file, only the chunks that may hold the pair are read, as for a branch.
HarmRecStructure* z_ReadHarmList(I_RecStructure* Plot) {
    if (!Plot) return nullptr;
    int16_t from_BusNo = Plot->from_BusNo, to_BusNo = Plot->to_BusNo;
    TFILE* ifp = OpenForKey(DataFileOf(Plot->iCase), DATA_ZSOLN, BranchKey(from_BusNo, to_BusNo, 0), study::kZHeaderLines,
                            study::kHeaderLimit + 1);
    if (!ifp) return nullptr;

    // Fields: HarmOrder, FromBus, ToBus, ZMag, ZAngDeg. The reals are converted only for the
    // records of the pair.
    HarmRecStructure* List = nullptr;
    TFRECORD Fields;
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, study::kZRecord, &Fields);
        int16_t FromBus = tf_recint(&Fields, 1), ToBus = tf_recint(&Fields, 2);
        bool bTake = n == 5 && FromBus == from_BusNo && ToBus == to_BusNo;
        float HarmOrder = 0, ZMag = 0, ZAngDeg = 0;
        if (bTake) {  // before the next read, which may move the numbers
            HarmOrder = tf_recreal(&Fields, 0);
            ZMag = tf_recreal(&Fields, 3);
            ZAngDeg = tf_recreal(&Fields, 4);
        }
        tf_skipline(ifp, study::kZRestLimit + 1);
        if (n == EOF) break;
        tf_index_key(ifp, BranchKey(FromBus, ToBus, 0), n == 5);
        if (!bTake) continue;
        if (!(static_cast<double>(ZMag) > study::kZMinMagnitude)) {
            List = DestroyHarmList(List);
            break;
        }
        HarmRecStructure* Rec = NewHarmRecord(HarmOrder, ZMag, ZAngDeg);
        if (!Rec) break;
        List = InsertHarmList(List, Rec);
    }
    tf_close(ifp);
    return List;
}
