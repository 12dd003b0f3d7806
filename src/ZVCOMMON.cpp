// Helpers the chart families share: dialogs and message boxes, list boxes read back, pens and
// text, the parts of the charts drawn alike, and the recording of a chart.
#include "ZVCOMMON.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZVREADIZ.h"
#include "text.h"
#include "ZVRESID.h"

// The thunk is freed after DialogBox returns, since the modal dialog calls its procedure through
// it until it closes. Callers get the value given to EndDialog, or -1 when the dialog could not be
// created.
int RunDialog(HWND hWnd, LPCSTR szTemplate, DLGPROC DlgProc) {
    FARPROC lpfnDlgProc = MakeProcInstance(DlgProc, hInst);
    int iResult = DialogBox(hInst, szTemplate, hWnd, lpfnDlgProc);
    FreeProcInstance(lpfnDlgProc);
    return iResult;
}

void ShowStop(HWND hWnd, const char* szText, const char* szCaption) {
    MessageBox(hWnd, szText, szCaption, MB_OK | MB_ICONSTOP);
}

void ChartFileError(HWND hWnd, BOOL bWriting) {
    char szText[300];
    // The path is cut at 200 bytes so that the ending fits: 31 bytes of wording, 200 of path and
    // the terminator make 232 of the 300.
    std::snprintf(szText, sizeof szText, "Could not %s the chart file %.200s", bWriting ? "write" : "read",
                  szMetaFileName ? szMetaFileName : "");
    ShowStop(hWnd, szText, "WARNING");
}

BOOL PROGINFODLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (wMessage == WM_COMMAND && (wParam == IDD_OK || wParam == IDCANCEL)) {
        EndDialog(hDlg, 1);
        return TRUE;
    }
    return FALSE;
}

// The dialog's result is not used. The settings are compared with their values from before it, so
// closing the dialog with nothing changed does not record the chart again.
void RunCoordinate(HWND hWnd, DLGPROC DlgProc, void (*Redraw)(HWND)) {
    float fOldMaxRealY = fMaxRealY;
    int16_t iOldCycles = iNumberOfCycles;
    COLORREF OldColor = CoordinateColor;
    RunDialog(hWnd, "DIALOG_COORDINATE", DlgProc);
    if (fMaxRealY != fOldMaxRealY || iNumberOfCycles != iOldCycles || CoordinateColor != OldColor)
        Redraw(hWnd);
}

bool GetSelectedLine(HWND hDlg, int iList, char* szLine, size_t iSize) {
    LRESULT iSel = SendDlgItemMessage(hDlg, iList, LB_GETCURSEL, 0, 0);
    if (iSel == LB_ERR) return false;
    LRESULT iLen = SendDlgItemMessage(hDlg, iList, LB_GETTEXTLEN, static_cast<WPARAM>(iSel), 0);
    // LB_GETTEXT is not told the buffer's size, so the length is checked first. It leaves out the
    // terminator: a 16-byte buffer takes 15 characters at most. On false, szLine is left as it
    // was.
    if (iLen < 0 || iLen >= static_cast<LRESULT>(iSize)) return false;
    SendDlgItemMessage(hDlg, iList, LB_GETTEXT, static_cast<WPARAM>(iSel),
                       reinterpret_cast<LPARAM>(szLine));
    return true;
}

// The part of a selection dialog's WM_COMMAND that its Cancel and colour buttons need. TRUE means
// the command was dealt with here; on FALSE the caller goes on with its own cases.
BOOL CancelOrColor(HWND hDlg, WPARAM wParam, int iCancelResult, COLORREF* Color,
                   COLORREF (*Choose)(HWND, COLORREF), int iList) {
    switch (wParam) {
        case IDD_CANCEL:
        case IDCANCEL:  // Escape and the close box
            EndDialog(hDlg, iCancelResult);
            return TRUE;
        case IDD_COLOR:
            *Color = Choose(hDlg, *Color);
            SetFocus(GetDlgItem(hDlg, iList));  // the keyboard goes back to the list
            return TRUE;
        default:
            return FALSE;
    }
}

// ---- Selection lists kept between showings

// Each byte folded to lower case, as std::tolower folds it.
static const unsigned char* FoldTable() {
    // Filled on the first call and reused, because sorting and prefix building look up a byte at a
    // time. A locale set later does not change it.
    static unsigned char Fold[256];
    static bool bFold = false;
    if (!bFold) {
        for (int c = 0; c < 256; c++) Fold[c] = static_cast<unsigned char>(std::tolower(c));
        bFold = true;
    }
    return Fold;
}

// Two lines' texts as a sorted list box orders them: byte by byte folded to lower case, a line
// that ends first before the longer.
static int CompareFolded(const char* a, const char* b) {
    const unsigned char* Fold = FoldTable();
    for (;; ++a, ++b) {
        int x = Fold[static_cast<unsigned char>(*a)], y = Fold[static_cast<unsigned char>(*b)];
        // Equal bytes that are both zero mean both texts ended, giving 0. A text that ends first
        // compares its zero with a letter: "ab" against "ABC" gives 0 - 'c', below zero, so it
        // sorts first.
        if (x != y || x == 0) return x - y;
    }
}

// A line's first 8 bytes folded, the first highest (missing ones as zeros): two lines whose
// prefixes differ sort as their prefixes do.
static uint64_t FoldedPrefix(const char* s) {
    const unsigned char* Fold = FoldTable();
    uint64_t p = 0;
    int i = 0;
    for (; i < 8 && s[i]; i++) p = p << 8 | Fold[static_cast<unsigned char>(s[i])];
    return p << (8 * (8 - i));
}

// The slot where the search for a record's address starts. nSlots must be a power of two, as
// KeepLines makes it, for the mask to keep the result in range: 16 slots mask with 15. The
// multiplication mixes the address into the higher bits, which the shift brings down.
static size_t SlotOf(const SelKeptStructure* K, const void* Rec) {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(Rec)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & (K->nSlots - 1);
}

// The kept line of a record, by its address; -1 for none.
static long FindLine(const SelKeptStructure* K, const void* Rec) {
    // Probes slot after slot, wrapping at the end. The loop stops because KeepLines makes at least
    // twice as many slots as lines, so there is a free one to meet. A slot holds the line's index
    // plus one, 0 meaning free.
    for (size_t i = SlotOf(K, Rec);; i = (i + 1) & (K->nSlots - 1)) {
        uint32_t k = K->Slots[i];
        if (k == 0) return -1;
        if (K->Lines[k - 1].Rec == Rec) return static_cast<long>(k - 1);
    }
}

// Leaves the structure as if nothing had been kept: ShowKeptLines takes a null Lines for that, and
// nRecs at 0 keeps LineOfRecord out of Recs. It can run on a half-made set, as free accepts null.
static void DropKeptLines(SelKeptStructure* K) {
    void* Blocks[] = {K->Lines, K->szTexts, K->Recs, K->NextRecs, K->Slots, K->Shown, K->ListPos, K->Out};
    for (void* p : Blocks) std::free(p);
    K->Lines = nullptr;
    K->szTexts = nullptr;
    K->Recs = K->NextRecs = nullptr;
    K->Slots = nullptr;
    K->Shown = nullptr;
    K->ListPos = nullptr;
    K->Out = nullptr;
    K->nLines = K->nRecs = K->nSlots = 0;
}

// Makes and sorts the line of every record of List, in list order where lines sort together, as
// a sorted list box adding them one by one would place them. False without memory.
static bool KeepLines(SelListStructure* F, const void* List) {
    SelKeptStructure* K = &F->Kept;
    DropKeptLines(K);
    size_t n = 0;
    for (const void* r = List; r; r = F->Next(r)) n++;
    // The upper limit keeps n * SELLINE_MAX within 32 bits, since a line's place in szTexts is
    // stored as uint32_t. An empty list keeps nothing and returns false.
    if (n == 0 || n >= UINT32_MAX / SELLINE_MAX) return false;
    // The smallest power of two, from 16 up, that is at least 2n: 20 lines need 40, so 64 slots.
    size_t nSlots = 16;
    while (nSlots < 2 * n) nSlots *= 2;
    K->Lines = static_cast<SelLineStructure*>(std::calloc(n, sizeof(SelLineStructure)));
    K->szTexts = static_cast<char*>(std::malloc(n * SELLINE_MAX));
    K->Recs = static_cast<SelRecStructure*>(std::calloc(n, sizeof(SelRecStructure)));
    K->NextRecs = static_cast<SelRecStructure*>(std::calloc(n, sizeof(SelRecStructure)));
    K->Slots = static_cast<uint32_t*>(std::calloc(nSlots, sizeof(uint32_t)));
    // One bit a line; n / 64 + 1 words cover every n, and ShowKeptLines must clear the same
    // number.
    K->Shown = static_cast<uint64_t*>(std::calloc(n / 64 + 1, sizeof(uint64_t)));
    K->ListPos = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
    K->Out = static_cast<LBLINE*>(std::calloc(n, sizeof(LBLINE)));
    if (!K->Lines || !K->szTexts || !K->Recs || !K->NextRecs || !K->Slots || !K->Shown || !K->ListPos || !K->Out) {
        DropKeptLines(K);
        return false;
    }
    K->nLines = n;
    K->nSlots = nSlots;
    size_t iText = 0, i = 0;
    for (const void* r = List; r; r = F->Next(r), i++) {
        SelLineStructure* L = &K->Lines[i];
        L->Rec = r;
        F->Sign(r, L->Sig);
        // Texts lie end to end, each starting just past the terminator of the one before. The
        // block has SELLINE_MAX bytes a line, so it suffices as long as Format keeps within the
        // size it is given.
        L->iText = static_cast<uint32_t>(iText);
        F->Format(r, K->szTexts + iText, SELLINE_MAX);
        iText += std::strlen(K->szTexts + iText) + 1;
    }
    // Sorted by their prefixes, the whole texts where those tie, in list order where the texts tie.
    const char* szTexts = K->szTexts;
    // Small keys are sorted in place of the line structures, which are then copied once into their
    // final order. Most of what a comparison needs is in the key itself.
    struct SortKey {
        uint64_t Prefix;
        uint32_t iLine;
    };
    SortKey* Keys = static_cast<SortKey*>(std::malloc(n * sizeof(SortKey)));
    if (!Keys) {
        DropKeptLines(K);
        return false;
    }
    for (i = 0; i < n; i++) Keys[i] = SortKey{FoldedPrefix(szTexts + K->Lines[i].iText), static_cast<uint32_t>(i)};
    const SelLineStructure* Lines = K->Lines;
    // The sort has to be stable: lines whose folded texts are equal stay in list order, which
    // nothing in the comparison itself provides.
    std::stable_sort(Keys, Keys + n, [szTexts, Lines](const SortKey& a, const SortKey& b) {
        if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
        return CompareFolded(szTexts + Lines[a.iLine].iText, szTexts + Lines[b.iLine].iText) < 0;
    });
    SelLineStructure* Sorted = static_cast<SelLineStructure*>(std::malloc(n * sizeof(SelLineStructure)));
    if (!Sorted) {
        std::free(Keys);
        DropKeptLines(K);
        return false;
    }
    for (i = 0; i < n; i++) Sorted[i] = K->Lines[Keys[i].iLine];
    std::free(Keys);
    std::free(K->Lines);
    // The slots and tie marks are made after this, since both refer to places in the sorted array.
    K->Lines = Sorted;
    for (i = 0; i < n; i++) {
        // Marks a line that sorts together with the one before it, so a run of equal texts is an
        // unmarked line followed by marked ones. Case does not count: "Abc" and "ABC" tie.
        K->Lines[i].bTie = i > 0 && CompareFolded(szTexts + K->Lines[i - 1].iText, szTexts + K->Lines[i].iText) == 0;
        size_t j = SlotOf(K, K->Lines[i].Rec);
        while (K->Slots[j] != 0) j = (j + 1) & (K->nSlots - 1);
        K->Slots[j] = static_cast<uint32_t>(i + 1);
    }
    return true;
}

// The kept line of the record at place n of the list being shown, found first where the list
// shown last had it (the record after it in that list, when the record there has left since),
// else by its address; -1 when there is none, or it describes the record no longer.
static long LineOfRecord(SelListStructure* F, const void* Rec, size_t* iCursor) {
    const SelKeptStructure* K = &F->Kept;
    char Sig[SELSIG_SIZE];
    F->Sign(Rec, Sig);
    // Looks at the expected place and the one after it. If the last list was A B C D and this one
    // is A C D, A moves the cursor to 1, C is found at 2, and D is then met at once at 3. Beyond
    // that the address table answers, and the cursor stays put.
    for (size_t k = *iCursor; k < K->nRecs && k < *iCursor + 2; k++) {
        if (K->Recs[k].Rec == Rec) {
            *iCursor = k + 1;
            // The same address is not enough: the record there may have changed, or be another
            // one. A signature that differs gives -1, which makes ShowKeptLines give up and the
            // lines be made afresh.
            return std::memcmp(Sig, K->Recs[k].Sig, SELSIG_SIZE) == 0 ? static_cast<long>(K->Recs[k].iLine) : -1L;
        }
    }
    long iLine = FindLine(K, Rec);
    return iLine >= 0 && std::memcmp(Sig, K->Lines[iLine].Sig, SELSIG_SIZE) == 0 ? iLine : -1;
}

// Hands the kept lines of List's records to the list box in one go; false (nothing sent) when a
// record of List has no kept line that still describes it.
static bool ShowKeptLines(HWND hDlg, int iList, SelListStructure* F, const void* List) {
    SelKeptStructure* K = &F->Kept;
    if (!K->Lines) return false;
    std::memset(K->Shown, 0, (K->nLines / 64 + 1) * sizeof(uint64_t));
    size_t n = 0, iCursor = 0;
    for (const void* r = List; r; r = F->Next(r), n++) {
        // A list longer than the kept lines cannot match them, and the test also keeps n inside
        // NextRecs.
        long iLine = n < K->nLines ? LineOfRecord(F, r, &iCursor) : -1;
        // Giving up halfway does no harm: Shown is cleared at the next call, ListPos is read just
        // for lines marked in Shown, and Recs has not been replaced yet.
        if (iLine < 0 || (K->Shown[iLine / 64] >> (iLine % 64) & 1)) return false;  // none, or twice
        K->Shown[iLine / 64] |= uint64_t{1} << (iLine % 64);
        K->ListPos[iLine] = static_cast<uint32_t>(n);
        K->NextRecs[n].Rec = r;  // NextRecs has room for every line, and the list has no line twice
        K->NextRecs[n].iLine = static_cast<uint32_t>(iLine);
        std::memcpy(K->NextRecs[n].Sig, K->Lines[iLine].Sig, SELSIG_SIZE);
    }
    // With 100 lines kept, a list of 4 plots gives 8 < 100 and leaves Recs alone, while one of 50
    // or more replaces it. The two arrays trade places, so nothing is copied and both stay owned
    // by K.
    if (2 * n >= K->nLines) {  // the list to follow next time: the long one, not the plotted few
        SelRecStructure* Shown = K->NextRecs;
        K->NextRecs = K->Recs;
        K->Recs = Shown;
        K->nRecs = n;
    }
    // Kept order, except that lines which sort together take the order of the list shown.
    size_t k = 0;
    // Takes the kept lines a run of ties at a time, from i up to j, and passes over those not
    // marked as shown.
    for (size_t i = 0; i < K->nLines;) {
        size_t j = i + 1;
        while (j < K->nLines && K->Lines[j].bTie) j++;
        size_t iFirst = k;
        for (size_t m = i; m < j; m++) {
            if (!(K->Shown[m / 64] >> (m % 64) & 1)) continue;
            K->Out[k].text = K->szTexts + K->Lines[m].iText;
            K->Out[k].data = static_cast<LPARAM>(m);  // its line, until the order is settled
            k++;
        }
        // Records may have changed their order in the list since the lines were kept, so a run is
        // put in order again by ListPos. Those places are all different, so a stable sort is not
        // needed.
        if (k - iFirst > 1)
            std::sort(K->Out + iFirst, K->Out + k, [K](const LBLINE& a, const LBLINE& b) {
                return K->ListPos[a.data] < K->ListPos[b.data];
            });
        i = j;
    }
    // Swaps the line index used for sorting for the value the list box is to hold: the record's
    // address, or 0 for a family without item data.
    for (size_t i = 0; i < k; i++)
        K->Out[i].data = F->bItemData ? reinterpret_cast<LPARAM>(K->Lines[K->Out[i].data].Rec) : 0;
    SendDlgItemMessage(hDlg, iList, LB_ADDLINES, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(K->Out));
    return true;
}

// Tries the kept lines, then lines made anew from List, then adding strings one by one, which
// needs no memory of its own. ShowKeptLines sends nothing when it returns false, so the later
// attempts cannot double a line.
void FillSelectionList(HWND hDlg, int iList, SelListStructure* Family, const void* List) {
    if (ShowKeptLines(hDlg, iList, Family, List)) return;
    if (KeepLines(Family, List) && ShowKeptLines(hDlg, iList, Family, List)) return;
    char szLine[SELLINE_MAX];
    for (const void* r = List; r; r = Family->Next(r)) {
        Family->Format(r, szLine, sizeof(szLine));
        LRESULT iIndex = SendDlgItemMessage(hDlg, iList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szLine));
        // The index must be the one LB_ADDSTRING returned, because a sorted box may place the line
        // anywhere; a negative one reports that it was not added.
        if (Family->bItemData && iIndex >= 0)
            SendDlgItemMessage(hDlg, iList, LB_SETITEMDATA, static_cast<WPARAM>(iIndex), reinterpret_cast<LPARAM>(r));
    }
}

void AddCycleLines(HWND hDlg) {
    char szLine[16];
    for (int i = 1; i <= 4; i++) {
        std::snprintf(szLine, sizeof(szLine), "%i", i);
        SendDlgItemMessage(hDlg, IDD_CYCLES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szLine));
    }
}

// Reads back a line written by AddCycleLines. With no line selected, iNumberOfCycles keeps its
// value.
void ReadCycleLine(HWND hDlg) {
    char szLine[16];
    int16_t i;
    if (GetSelectedLine(hDlg, IDD_CYCLES, szLine, sizeof(szLine)) &&
        std::sscanf(szLine, "%hd", &i) == 1)
        iNumberOfCycles = i;
}

void GetWindowFontMetrics(HWND hWnd, int16_t* Height, int16_t* AveCharWidth) {
    TEXTMETRIC tm;
    // Zeroed first, so that both results are 0 when there is no display context.
    std::memset(&tm, 0, sizeof(tm));
    HDC hDC = GetDC(hWnd);
    if (hDC) {
        GetTextMetrics(hDC, &tm);
        ReleaseDC(hWnd, hDC);
    }
    *Height = static_cast<int16_t>(tm.tmHeight);
    *AveCharWidth = static_cast<int16_t>(tm.tmAveCharWidth);
}

// The width of a text in the main window's font, read from its display context.
static int TextWidthInWindow(HWND hWnd, const std::string& sText) {
    HDC hDC = GetDC(hWnd);
    // A width of 0 makes FitCaseLabel take the label unshortened, for any room that is not
    // negative.
    if (!hDC) return 0;
    DWORD dwExtent = GetTextExtent(hDC, sText.c_str(), static_cast<int>(sText.size()));
    ReleaseDC(hWnd, hDC);
    // GetTextExtent packs the width into the low word and the height into the high one.
    return LOWORD(dwExtent);
}

// A name one character shorter, without the blanks it then ends in.
static void DropLastCharacter(std::string* sName) {
    *sName = study::cut_utf8(*sName, sName->empty() ? 0 : sName->size() - 1);
    while (!sName->empty() && sName->back() == ' ') sName->pop_back();
}

// The characters of a case's name that tell it from the other case's: their common start and
// one more.
static size_t TellingLength(int16_t iCase) {
    // For "Base 1" and "Base 2" the common start is 5 characters, so 6 tell them apart. A name
    // that is the start of the other, or equal to it, counts whole.
    const char* a = szCaseName[iCase == 1 ? 1 : 0];
    const char* b = szCaseName[iCase == 1 ? 0 : 1];
    size_t n = 0;
    while (a[n] && a[n] == b[n]) n++;
    return a[n] ? n + 1 : n;
}

static std::string CaseLabelText(const CaseLabelStructure* Parts, const std::string& sName1, const std::string& sName2,
                                 const std::string& sCase) {
    std::string sText = std::string(Parts->szLead) + sName1 + Parts->szJoin + sName2 + Parts->szMore;
    // The brackets go when the case's name is empty. A blank is put before them unless the text is
    // empty or already ends in one: "BUS" with case "Base" becomes "BUS [Base]".
    if (!sCase.empty()) sText += (sText.empty() || sText.back() == ' ' ? "[" : " [") + sCase + "]";
    return sText + Parts->szTail;
}

// Shortens a label step by step until it fits iRoom, measured in the window's font. First the
// names give way down to 5 bytes, then the case's name down to what tells it from the other, then
// the names down to nothing, and last the case's name down to one byte.
void FitCaseLabel(HWND hWnd, const CaseLabelStructure* Parts, int16_t iRoom, char* szLabel, size_t iSize) {
    std::string sName1 = Parts->szName1, sName2 = Parts->szName2, sCase = CaseNameOf(Parts->iCase);
    const size_t kShortName = 5;
    size_t nTelling = TellingLength(Parts->iCase);
    for (int iStage = 0; iStage < 4; iStage++) {
        for (;;) {
            std::string sText = CaseLabelText(Parts, sName1, sName2, sCase);
            if (TextWidthInWindow(hWnd, sText) <= iRoom) {
                std::snprintf(szLabel, iSize, "%s", sText.c_str());
                return;
            }
            // What gives way at this stage: the longer name, or the case's name.
            std::string* sLonger = sName1.size() >= sName2.size() ? &sName1 : &sName2;
            size_t nNameFloor = iStage == 0 ? kShortName : 0;
            size_t nCaseFloor = iStage == 1 ? nTelling : 1;
            if ((iStage == 0 || iStage == 2) && sLonger->size() > nNameFloor)
                DropLastCharacter(sLonger);
            else if ((iStage == 1 || iStage == 3) && sCase.size() > nCaseFloor)
                DropLastCharacter(&sCase);
            else
                break;
        }
    }
    // Nothing fitted even at the last stage: the shortest form is used although it is wider than
    // the room.
    std::snprintf(szLabel, iSize, "%s", CaseLabelText(Parts, sName1, sName2, sCase).c_str());
}

// The caller owns the pen and must select it out of its context before deleting it. GDI takes the
// width from x and ignores y.
HPEN MakePen(UINT Style, COLORREF Color) {
    LOGPEN lp;
    lp.lopnStyle = Style;
    lp.lopnWidth.x = 1;
    lp.lopnWidth.y = 0;
    lp.lopnColor = Color;
    return CreatePenIndirect(&lp);
}

void PutText(HDC hDC, int16_t x, int16_t y, const char* szText) {
    TextOut(hDC, x, y, szText, static_cast<int>(std::strlen(szText)));
}

// A COLORREF has red in its low byte and blue in its third: the first four plots get red, black,
// magenta and green. For other counts the current colour stays.
COLORREF DefaultPlotColor(int16_t iPlots, COLORREF Current) {
    switch (iPlots) {
        case 0: return 0x000000FF;
        case 1: return 0x00000000;
        case 2: return 0x00FF00FF;
        case 3: return 0x0000FF00;
        default: return Current;
    }
}

// One decimal, padded to four characters before the sign: 7.5 gives " 7.5%" and 12.5 gives
// "12.5%".
void FormatPercent(char* szOut, size_t iSize, float fPercent) {
    if (std::isnan(fPercent))
        std::snprintf(szOut, iSize, "undef");
    else
        std::snprintf(szOut, iSize, "%4.1f%%", fPercent);
}

void PutDescription(HDC hDC) {
    SetTextAlign(hDC, TA_LEFT | TA_TOP);
    // TextOut does not break lines, so line ends at the end of the description are left out of the
    // count rather than drawn as characters.
    size_t iDescLen = std::strlen(szDataFileDesc);
    while (iDescLen > 0 &&
           (szDataFileDesc[iDescLen - 1] == '\n' || szDataFileDesc[iDescLen - 1] == '\r'))
        iDescLen--;
    TextOut(hDC, 0, 0, szDataFileDesc, static_cast<int>(iDescLen));
}

// Writes the title downwards, a byte to a row, iHeight apart. It leaves the context centring text,
// which PutAngleScale and the captions after it in EndWaveformChart rely on.
void PutVerticalTitle(HDC hDC, int16_t iTitleY, int16_t iHeight, int16_t iAveWidth,
                      const char* szTitle) {
    SetTextAlign(hDC, TA_CENTER | TA_TOP);
    int16_t iTitleX = static_cast<int16_t>(2 * iAveWidth);
    for (int k = 0; szTitle[k]; k++) {
        TextOut(hDC, iTitleX, iTitleY, &szTitle[k], 1);
        iTitleY = static_cast<int16_t>(iTitleY + iHeight);
    }
}

// In divisions of half a cycle; the positions accumulate in single precision.
void PutAngleScale(HDC hDC) {
    char szText[32];
    // Needs at least one cycle, as n divides the frame's width of 470. Two cycles give n = 4 and a
    // step of 117.5: 0, 180, 360, 540 and 720 degrees stand at 70, 187.5, 305, 422.5 and 540.
    int16_t n = static_cast<int16_t>(2 * iNumberOfCycles);
    float fScreenStep = static_cast<float>(470.0 / n);
    float fScreenX = 70.0f;
    int16_t iAngle = 0;
    for (int16_t k = 0; k <= n; k++) {
        std::snprintf(szText, sizeof(szText), "%i%c", iAngle, 0xB0);
        PutText(hDC, TruncCoord(fScreenX), 322, szText);
        // The first and last divisions fall on the frame's sides, so they get a label but no tick.
        if (k != 0 && k != n) {
            MoveTo(hDC, TruncCoord(fScreenX), 318);
            LineTo(hDC, TruncCoord(fScreenX), 322);
        }
        fScreenX = fScreenX + fScreenStep;
        iAngle = static_cast<int16_t>(iAngle + 180);
    }
}

void BeginChart(HDC hDC, ChartPens* Pens) {
    Pens->hWhite = MakePen(PS_SOLID, 0x00FFFFFF);
    Pens->hAxis = MakePen(PS_SOLID, CoordinateColor);
    Pens->hDot = MakePen(PS_DOT, CoordinateColor);
    Pens->hOld = SelectObject(hDC, Pens->hWhite);
    // The page, 560 by 440 as WM_Paint fits it, is outlined in white before the axis pen is
    // selected, so its edge does not show as an axis line.
    Rectangle(hDC, 0, 0, 560, 440);
    SelectObject(hDC, Pens->hAxis);
}

void EndChart(HDC hDC, ChartPens* Pens) {
    // The old pen goes back first: GDI does not delete a pen that is still selected.
    SelectObject(hDC, Pens->hOld);
    DeleteObject(Pens->hWhite);
    DeleteObject(Pens->hAxis);
    DeleteObject(Pens->hDot);
}

// Draws the page and the plot frame and leaves the axis pen, the coordinate colour and
// right-aligned text in force for what the caller draws next. EndWaveformChart must follow with
// the same Pens, since it frees them.
void BeginWaveformChart(HWND hWnd, HDC hDC, ChartPens* Pens, int16_t* Height,
                        int16_t* AveCharWidth) {
    BeginChart(hDC, Pens);
    Rectangle(hDC, 70, 30, 540, 320);
    GetWindowFontMetrics(hWnd, Height, AveCharWidth);
    SetTextColor(hDC, CoordinateColor);
    SetTextAlign(hDC, TA_RIGHT | TA_TOP);
}

void EndWaveformChart(HDC hDC, ChartPens* Pens, int16_t iHeight, int16_t iAveWidth,
                      int16_t iTitleY, const char* szTitle, const char* szScaleFactor) {
    // The order counts: the description sets left alignment, the vertical title then sets
    // centring, and the scale and both captions set none themselves.
    PutDescription(hDC);
    PutVerticalTitle(hDC, iTitleY, iHeight, iAveWidth, szTitle);
    PutAngleScale(hDC);

    int16_t iCaptionY = static_cast<int16_t>(322 + iHeight);
    PutText(hDC, 90, iCaptionY, szScaleFactor);
    PutText(hDC, 305, iCaptionY, "Angle");

    // The dotted zero line, at 175, halfway between the frame's top at 30 and bottom at 320.
    SelectObject(hDC, Pens->hDot);
    MoveTo(hDC, 70, 175);
    LineTo(hDC, 540, 175);
    EndChart(hDC, Pens);
}

// The screen y of a value; the bottom is held at 319, the frame's last row, and a value that is
// not a number at the top.
static float ScreenY(float fValue, float fVFactor) {
    float fY = 175.0f - fValue * fVFactor;
    // Written as a negated comparison because one with a NaN is false, which brings a NaN in here
    // too.
    if (!(fY >= 30.0f)) return 30.0f;
    if (fY > 320.0f) return 319.0f;
    return fY;
}

// The columns are 70, then 71, 73 and so on to 539, 236 points in all. WaveValues and DrawWaveform
// read WAVE_POINTS entries, so the two numbers must agree. With two cycles a pixel is 720 / 470,
// about 1.53 degrees.
void WaveGrid(int16_t iX[WAVE_POINTS], float fAngle[WAVE_POINTS]) {
    float fHFactor = static_cast<float>((360 * iNumberOfCycles) / 470.0);
    iX[0] = 70;
    fAngle[0] = 0.0f;
    int k = 1;
    for (float fScreenX = 71.0f; fScreenX < 540.0f && k < WAVE_POINTS; fScreenX = fScreenX + 2.0f, k++) {
        iX[k] = TruncCoord(fScreenX);
        fAngle[k] = (fScreenX - 70.0f) * fHFactor;
    }
}

void WaveValues(HarmRecStructure* HarmList, float (*Compute)(HarmRecStructure*, float),
                float fValue[WAVE_POINTS]) {
    int16_t iX[WAVE_POINTS];
    float fAngle[WAVE_POINTS];
    WaveGrid(iX, fAngle);
    for (int k = 0; k < WAVE_POINTS; k++) fValue[k] = Compute(HarmList, fAngle[k]);
}

void DrawWaveform(HDC hDC, HarmRecStructure* HarmList, COLORREF Color,
                  float (*Compute)(HarmRecStructure*, float)) {
    // The frame's 290 rows span -fMaxRealY to +fMaxRealY, so fMaxRealY must not be 0. With 100 the
    // factor is 1.45: a value of 50 lies at 175 - 72.5 = 102.5, and 100 at the top, 30.
    float fVFactor = static_cast<float>(290.0 / (2 * fMaxRealY));
    int16_t iX[WAVE_POINTS];
    float fAngle[WAVE_POINTS];
    float fValue[WAVE_POINTS];
    WaveGrid(iX, fAngle);
    WaveValues(HarmList, Compute, fValue);

    HPEN hPlotPen = MakePen(PS_SOLID, Color);
    HGDIOBJ hOldPen = SelectObject(hDC, hPlotPen);
    MoveTo(hDC, iX[0], TruncCoord(ScreenY(fValue[0], fVFactor)));
    for (int k = 1; k < WAVE_POINTS; k++) LineTo(hDC, iX[k], TruncCoord(ScreenY(fValue[k], fVFactor)));
    SelectObject(hDC, hOldPen);
    DeleteObject(hPlotPen);
}

bool FinishChart(HWND hWnd, HDC hMemDC) {
    // Closing completes the file and must come before the repaint, as WM_Paint reads the chart
    // back from it. DeleteMetaFile frees the handle; the file on disk stays.
    HMETAFILE hmf = CloseMetaFile(hMemDC);
    if (hmf) DeleteMetaFile(hmf);
    InvalidateRect(hWnd, nullptr, TRUE);
    UpdateWindow(hWnd);
    // Reported after the repaint, so the message box does not hold up the window.
    if (hmf == nullptr) ChartFileError(hWnd, TRUE);
    return hmf != nullptr;
}

void RecordBranchChart(HWND hWnd, void (*lpfnDrawCoordinate)(HWND, HDC),
                       void (*lpfnDrawPlot)(HWND, HDC, I_RecStructure*)) {
    iNumberOfPlotsAdded = 0;
    HDC hMemDC = CreateMetaFile(szMetaFileName);
    if (hMemDC == nullptr) {
        // Nothing is drawn on this path, so the count cleared above is taken from the list again.
        for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) iNumberOfPlotsAdded++;
        ChartFileError(hWnd, TRUE);
        return;
    }
    // With no plots left an empty metafile is still recorded, which clears the old chart.
    if (i_DeletePlotList) {
        lpfnDrawCoordinate(hWnd, hMemDC);
        if (lpfnDrawPlot)
            for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) lpfnDrawPlot(hWnd, hMemDC, p);
    }
    FinishChart(hWnd, hMemDC);
}

// The choice passes through the global i_SelectedPlot: it starts as the head of From, and Select
// leaves it null when nothing was chosen. It is tested again after i_PullPlotRec, which is handed
// its address.
bool PickBranchPlot(HWND hWnd, void (*Select)(HWND), I_RecStructure** From) {
    i_SelectedPlot = *From;
    Select(hWnd);
    if (i_SelectedPlot == nullptr) return false;
    i_PullPlotRec(&i_SelectedPlot, From);
    return i_SelectedPlot != nullptr;
}

void DeleteBranchPlot(HWND hWnd, void (*Select)(HWND), void (*Redraw)(HWND)) {
    if (!PickBranchPlot(hWnd, Select, &i_DeletePlotList)) return;
    // The harmonics are freed and the record itself is kept: it goes into the add list of its own
    // case, so the plot can be chosen again. The selection is then cleared, as the list holds the
    // record now.
    i_SelectedPlot->HarmList = i_DestroyHarmList(i_SelectedPlot->HarmList);
    I_RecStructure** To = i_AddListOf(i_SelectedPlot->iCase);
    *To = i_InsertPlotList(*To, i_SelectedPlot);
    i_SelectedPlot = nullptr;

    Redraw(hWnd);
}

// ---- The chart's numbers as CSV

void CsvBegin(CsvText* Csv) { std::memset(Csv, 0, sizeof *Csv); }

// Memory ran out: the text is dropped, and stays so.
static void CsvFail(CsvText* Csv) {
    std::free(Csv->szText);
    Csv->szText = nullptr;
    Csv->bFailed = true;
}

static void CsvAppend(CsvText* Csv, const char* pBytes, size_t n) {
    if (Csv->bFailed) return;
    // One byte more than the text is reserved for the terminator, which is not counted in iLength.
    // With 4090 bytes held, 10 more need 4101, so the room doubles from 4096 to 8192.
    if (Csv->iLength + n + 1 > Csv->iRoom) {
        size_t iRoom = Csv->iRoom ? Csv->iRoom : 4096;
        while (Csv->iLength + n + 1 > iRoom) iRoom *= 2;
        char* szMore = static_cast<char*>(std::realloc(Csv->szText, iRoom));
        // A failed realloc leaves the old block allocated; CsvFail frees it, and later appends
        // return at once.
        if (!szMore) {
            CsvFail(Csv);
            return;
        }
        Csv->szText = szMore;
        Csv->iRoom = iRoom;
    }
    std::memcpy(Csv->szText + Csv->iLength, pBytes, n);
    Csv->iLength += n;
    Csv->szText[Csv->iLength] = '\0';
}

// Puts the comma before a field rather than after it, so a row ends without one. CsvEndRow resets
// the flag.
static void CsvSeparate(CsvText* Csv) {
    if (Csv->bInRow) CsvAppend(Csv, ",", 1);
    Csv->bInRow = true;
}

void CsvField(CsvText* Csv, const char* szText) {
    CsvSeparate(Csv);
    size_t n = std::strlen(szText);
    // Room for three UTF-8 bytes for each byte of the text, and the terminator.
    char* szUtf8 = static_cast<char*>(std::malloc(3 * n + 1));
    if (!szUtf8) {
        CsvFail(Csv);
        return;
    }
    int iLength = _textutf8(szText, szUtf8, static_cast<int>(3 * n + 1));
    bool bQuoted = std::strpbrk(szUtf8, ",\"\r\n") != nullptr;
    if (bQuoted) CsvAppend(Csv, "\"", 1);
    for (int i = 0; i < iLength; i++) {
        // A quote inside a field is doubled: say "hi" is written as "say ""hi""". Its presence has
        // already set bQuoted, so the field is enclosed too.
        if (szUtf8[i] == '"') CsvAppend(Csv, "\"", 1);
        CsvAppend(Csv, &szUtf8[i], 1);
    }
    if (bQuoted) CsvAppend(Csv, "\"", 1);
    std::free(szUtf8);
}

void CsvReal(CsvText* Csv, float fValue) {
    CsvSeparate(Csv);
    char szNumber[64];
    // Without a precision to_chars writes the shortest digits that read back as the same float,
    // with a point whatever the locale, so the decimal mark cannot be taken for a separator.
    auto [pEnd, ec] = std::to_chars(szNumber, szNumber + sizeof szNumber, fValue);
    if (ec == std::errc())
        CsvAppend(Csv, szNumber, static_cast<size_t>(pEnd - szNumber));
    else
        CsvAppend(Csv, "nan", 3);
}

// A field with nothing in it, which keeps the columns after it in their places.
void CsvEmpty(CsvText* Csv) { CsvSeparate(Csv); }

void CsvEndRow(CsvText* Csv) {
    CsvAppend(Csv, "\r\n", 2);
    Csv->bInRow = false;
}

char* CsvFinish(CsvText* Csv, size_t* piSize) {
    // Appending nothing still allocates the buffer, so an empty text comes back as "" and null is
    // left to mean that memory ran out. The caller frees the buffer.
    if (!Csv->bFailed && !Csv->szText) CsvAppend(Csv, "", 0);
    *piSize = Csv->bFailed ? 0 : Csv->iLength;
    return Csv->bFailed ? nullptr : Csv->szText;
}

// Takes at most 4 plots, the size of both arrays. The angles come from the current
// iNumberOfCycles, so fValue must have been computed, as by WaveValues, with the same setting.
char* WaveformCsv(int16_t nPlots, const char* szAngleHead, char szHead[4][CSV_HEAD_SIZE],
                  float fValue[4][WAVE_POINTS], size_t* piSize) {
    int16_t iX[WAVE_POINTS];
    float fAngle[WAVE_POINTS];
    WaveGrid(iX, fAngle);
    CsvText Csv;
    CsvBegin(&Csv);
    CsvField(&Csv, szAngleHead);
    for (int k = 0; k < nPlots; k++) CsvField(&Csv, szHead[k]);
    CsvEndRow(&Csv);
    for (int i = 0; i < WAVE_POINTS; i++) {
        CsvReal(&Csv, fAngle[i]);
        for (int k = 0; k < nPlots; k++) CsvReal(&Csv, fValue[k][i]);
        CsvEndRow(&Csv);
    }
    return CsvFinish(&Csv, piSize);
}

void CsvName(const char* szName, char* szOut, size_t iSize) {
    std::string sName = study::trim(szName);
    _textutf8(sName.c_str(), szOut, static_cast<int>(iSize));
}

void CsvCaseTag(int16_t iCase, char* szOut, size_t iSize) {
    char szName[3 * CASE_NAME_SIZE];
    CsvName(CaseNameOf(iCase), szName, sizeof szName);
    // Gives " [Base]" for a case named "Base", ready to follow a plot's name, and an empty string
    // for a case without a name.
    std::snprintf(szOut, iSize, "%s%s%s", szName[0] ? " [" : "", szName, szName[0] ? "]" : "");
}
