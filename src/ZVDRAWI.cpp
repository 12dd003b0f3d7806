// Branch current plots: the Plot commands with the automatic scale and magnification, the branch
// selection and coordinate dialogs, and the drawing of the branch waveform chart.
#include "ZVDRAWI.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZVCOMMON.h"
#include "ZVDRAWS.h"
#include "ZVFILE.h"
#include "ZVDRAWV.h"
#include "ZVREADIZ.h"
#include "ZVRESID.h"

// A selection line is "%5d %-12s%5d %-12s" and, for parallel circuits, " ckt %d": three numbers
// of up to six characters, two names of up to 13, the blanks and the terminator, within
// SELLINE_MAX.
#define ENTRY_SIZE 16

void i_IDM_Add(HWND hWnd) {
    if (!DataFileReadable(hWnd)) return;  // asked before the dialog: the harmonics are read from it
    if (!PickBranchPlot(hWnd, i_SelectPlot, i_AddListOf(iPlotCase))) return;
    i_SelectedPlot->Color = PlotColor;
    i_DeletePlotList = i_InsertPlotList(i_DeletePlotList, i_SelectedPlot);
    i_SelectedPlot->HarmList = i_ReadHarmList(i_SelectedPlot);
    i_SelectedPlot->vmax = computeplot(i_SelectedPlot->HarmList, hWnd);

    i_IDM_Redraw(hWnd);
    i_SelectedPlot = nullptr;
}

void i_IDM_Delete(HWND hWnd) { DeleteBranchPlot(hWnd, i_SelectPlot, i_IDM_Redraw); }

// The scale follows the largest plotted value and the magnification.
static void ScaleToPlots() {
    fvmax = MAXSEARCH_START;
    for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) {
        if (p->vmax > fvmax) fvmax = p->vmax;
        fMaxRealY = fvmax * 1.25f / y_magnification;
    }
}

void i_IDM_Redraw(HWND hWnd) {
    ScaleToPlots();
    if (bSpectrum)
        RecordBranchChart(hWnd, s_DrawSpectrum, nullptr);
    else
        RecordBranchChart(hWnd, i_DrawCoordinate, i_DrawPlot);
}

void i_IDM_Coordinate(HWND hWnd) { RunCoordinate(hWnd, I_COORDINATEDLGPROC, i_IDM_Redraw); }

void i_SelectPlot(HWND hWnd) {
    // Without its template the dialog never ran, and the slot still holds the list head, which
    // the command would take for a key and free.
    if (RunDialog(hWnd, "DIALOG_i_SELBUS", I_SELECTPLOTDLGPROC) == -1) i_SelectedPlot = nullptr;
}

BOOL I_COORDINATEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    static const char* const szMagnify[] = {"0.5X", "  1X", "  2X", "  4X", "  5X", " 10X"};
    char szEntry[ENTRY_SIZE];

    switch (wMessage) {
        case WM_INITDIALOG:
            for (const char* s : szMagnify)
                SendDlgItemMessage(hDlg, IDD_VSCALE, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            AddCycleLines(hDlg);
            return TRUE;
        case WM_COMMAND:
            switch (wParam) {
                case IDD_OK: {
                    float fOldMagnification = y_magnification;
                    int16_t iOldCycles = iNumberOfCycles;
                    if (GetSelectedLine(hDlg, IDD_VSCALE, szEntry, sizeof(szEntry))) {
                        float f;
                        if (std::sscanf(szEntry, "%f", &f) == 1) y_magnification = f;
                    }
                    ReadCycleLine(hDlg);
                    EndDialog(hDlg, 1);
                    // The scale for the new magnification, so that the command finds it changed and
                    // redraws, once, for the main window: recording here as well would record the
                    // same chart twice, and say twice that a chart file cannot be written.
                    if (y_magnification != fOldMagnification || iNumberOfCycles != iOldCycles)
                        ScaleToPlots();
                    return TRUE;
                }
                default:
                    return CancelOrColor(hDlg, wParam, 1, &CoordinateColor, i_SelectColor, IDD_VSCALE);
            }
    }
    return FALSE;
}

// The selection line of a branch; a branch with a parallel circuit names its circuit, so the
// lines of the circuits differ.
void i_FormatBranchLine(const I_RecStructure* Plot, char* szLine, size_t iSize) {
    if (Plot->bParallel)
        std::snprintf(szLine, iSize, "%5d %-12s%5d %-12s ckt %d", Plot->from_BusNo, Plot->from_BusName,
                      Plot->to_BusNo, Plot->to_BusName, Plot->Circuit);
    else
        std::snprintf(szLine, iSize, "%5d %-12s%5d %-12s", Plot->from_BusNo, Plot->from_BusName,
                      Plot->to_BusNo, Plot->to_BusName);
}

// What a branch's selection line is made of, and the record after it: the selection dialog's
// lines are kept between Adds (FillSelectionList).
static void FormatBranchLine(const void* Rec, char* szLine, size_t iSize) {
    i_FormatBranchLine(static_cast<const I_RecStructure*>(Rec), szLine, iSize);
}

static void SignBranchLine(const void* Rec, char Sig[SELSIG_SIZE]) {
    const I_RecStructure* p = static_cast<const I_RecStructure*>(Rec);
    std::memset(Sig, 0, SELSIG_SIZE);
    std::memcpy(Sig, &p->from_BusNo, sizeof(p->from_BusNo));
    std::memcpy(Sig + 2, &p->to_BusNo, sizeof(p->to_BusNo));
    std::memcpy(Sig + 4, &p->Circuit, sizeof(p->Circuit));
    Sig[6] = p->bParallel;
    std::memcpy(Sig + 7, p->from_BusName, strnlen(p->from_BusName, sizeof(p->from_BusName)));
    std::memcpy(Sig + 7 + sizeof(p->from_BusName), p->to_BusName, strnlen(p->to_BusName, sizeof(p->to_BusName)));
}

// The dialog lists the records of the case the command works on, as the bus dialog does.
static const I_RecStructure* FirstOfCase(const I_RecStructure* p) {
    while (p && p->iCase != iPlotCase) p = p->next;
    return p;
}

static const void* NextBranchLine(const void* Rec) { return FirstOfCase(static_cast<const I_RecStructure*>(Rec)->next); }

static SelListStructure BranchLines = {
    .Format = FormatBranchLine, .Sign = SignBranchLine, .Next = NextBranchLine, .bItemData = true, .Kept = {}};

// Each line keeps the address of its own record as its item data, and the key is made from that
// record: the line's text, whose columns move with wide numbers and long names, is never parsed.
BOOL I_SELECTPLOTDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {

    switch (wMessage) {
        case WM_INITDIALOG: {
            PlotColor = DefaultPlotColor(iNumberOfPlotsAdded, PlotColor);
            const I_RecStructure* List = FirstOfCase(i_SelectedPlot);
            i_SelectedPlot = nullptr;
            FillSelectionList(hDlg, IDD_BRANCHLIST, &BranchLines, List);
            return TRUE;
        }
        case WM_COMMAND:
            // A double-click on a line chooses it, as OK does.
            if (wParam == IDD_BRANCHLIST && HIWORD(lParam) == LBN_DBLCLK) wParam = IDD_OK;
            switch (wParam) {
                case IDD_OK: {
                    i_SelectedPlot = nullptr;
                    LRESULT iSel = SendDlgItemMessage(hDlg, IDD_BRANCHLIST, LB_GETCURSEL, 0, 0);
                    if (iSel != LB_ERR) {
                        LRESULT iData = SendDlgItemMessage(hDlg, IDD_BRANCHLIST, LB_GETITEMDATA,
                                                           static_cast<WPARAM>(iSel), 0);
                        const I_RecStructure* Rec = reinterpret_cast<const I_RecStructure*>(iData);
                        if (iData != LB_ERR && Rec != nullptr) {
                            I_RecStructure* Key =
                                static_cast<I_RecStructure*>(std::calloc(1, sizeof(I_RecStructure)));
                            if (Key) {
                                Key->from_BusNo = Rec->from_BusNo;
                                Key->to_BusNo = Rec->to_BusNo;
                                Key->Circuit = Rec->Circuit;
                                Key->bParallel = Rec->bParallel;
                                Key->iCase = Rec->iCase;
                                std::memcpy(Key->from_BusName, Rec->from_BusName,
                                            sizeof(Key->from_BusName));
                                std::memcpy(Key->to_BusName, Rec->to_BusName,
                                            sizeof(Key->to_BusName));
                                i_SelectedPlot = Key;
                            }
                        }
                    }
                    EndDialog(hDlg, 1);
                    return TRUE;
                }
                default:
                    return CancelOrColor(hDlg, wParam, 1, &PlotColor, i_SelectColor, IDD_BRANCHLIST);
            }
    }
    return FALSE;
}

COLORREF i_SelectColor(HWND hWnd, COLORREF PreviousColor) { return SelectColor(hWnd, PreviousColor); }

// The power of ten that brings the top value into [1, 10). A top value that is not finite or not
// positive has none (the search would never end): the axis then goes unscaled.
static int16_t FindDigitCount(float fTop) {
    int16_t DigitCount = 0;
    if (!std::isfinite(fTop) || fTop <= 0.0f) return 0;
    float fCopy = fTop;
    if (fCopy < 1.0f) {
        while (fCopy < 1.0f) {
            fCopy = fCopy * 10.0f;
            DigitCount++;
        }
    } else {
        while (fCopy >= 10.0f) {
            fCopy = fCopy / 10.0f;
            DigitCount--;
        }
    }
    return DigitCount;
}

void i_DrawCoordinate(HWND hWnd, HDC hMemDC) {
    char szText[64];

    ChartPens Pens;
    int16_t iHeight, iAveWidth;
    BeginWaveformChart(hWnd, hMemDC, &Pens, &iHeight, &iAveWidth);

    // Nine labels scaled into [1, 10) by a power of ten that the scale-factor caption states.
    float fTop = fMaxRealY;
    float fStep = 2 * fTop / 8;
    int16_t DigitCount = FindDigitCount(fTop);
    double fScale = std::pow(10.0, DigitCount);
    int16_t iLabelX = static_cast<int16_t>(70 - iAveWidth);
    float fHalfHeight = static_cast<float>(iHeight / 2.0);
    float fScreenY = 30.0f;
    float fValue = fTop;
    for (int k = 0; k <= 8; k++) {
        std::snprintf(szText, sizeof(szText), "%.2f", fValue * fScale);
        PutText(hMemDC, iLabelX, TruncCoord(fScreenY - fHalfHeight), szText);
        MoveTo(hMemDC, 68, TruncCoord(fScreenY));
        LineTo(hMemDC, 72, TruncCoord(fScreenY));
        fScreenY = fScreenY + 36.25f;
        fValue = fValue - fStep;
    }

    std::snprintf(szText, sizeof(szText), "Scale Factor = E%+03d", -DigitCount);
    EndWaveformChart(hMemDC, &Pens, iHeight, iAveWidth, static_cast<int16_t>(175 - 8 * iHeight),
                     "CURRENT AMPLITUDE", szText);
}

void i_PlotLabel(HWND hWnd, const I_RecStructure* Plot, char szLabel[WAVE_LABEL_SIZE]) {
    float fTHD;
    int16_t iMaxHarm;
    float fMaxIMag;
    CalculateTHD(hWnd, Plot->HarmList, &fTHD, &iMaxHarm, &fMaxIMag);
    // A branch with a parallel circuit names its circuit.
    char szTHD[64], szMax[64], szCircuit[16] = "";
    FormatPercent(szTHD, sizeof(szTHD), fTHD);
    FormatPercent(szMax, sizeof(szMax), fMaxIMag);
    if (Plot->bParallel) std::snprintf(szCircuit, sizeof(szCircuit), " ckt %d", Plot->Circuit);
    if (!CaseNameOf(Plot->iCase)[0]) {
        std::snprintf(szLabel, WAVE_LABEL_SIZE, "%5i %s -> %5i %s%s, THD = %s, I(%d)=%s",
                      Plot->from_BusNo, Plot->from_BusName, Plot->to_BusNo, Plot->to_BusName, szCircuit,
                      szTHD, iMaxHarm, szMax);
        return;
    }
    char szLead[16], szJoin[24], szTail[WAVE_LABEL_SIZE];
    std::snprintf(szLead, sizeof szLead, "%5i ", Plot->from_BusNo);
    std::snprintf(szJoin, sizeof szJoin, " -> %5i ", Plot->to_BusNo);
    std::snprintf(szTail, sizeof szTail, ", THD = %s, I(%d)=%s", szTHD, iMaxHarm, szMax);
    CaseLabelStructure Parts = {szLead, Plot->from_BusName, szJoin, Plot->to_BusName, szCircuit, Plot->iCase, szTail};
    FitCaseLabel(hWnd, &Parts, CURRENT_LABEL_ROOM, szLabel, WAVE_LABEL_SIZE);
}

void i_DrawPlot(HWND hWnd, HDC hMemDC, I_RecStructure* Plot) {
    char szLabel[WAVE_LABEL_SIZE];
    i_PlotLabel(hWnd, Plot, szLabel);
    DrawWaveform(hMemDC, Plot->HarmList, Plot->Color, i_ComputeY);

    int16_t iHeight, iAveWidth;
    GetWindowFontMetrics(hWnd, &iHeight, &iAveWidth);
    iNumberOfPlotsAdded++;

    SetTextAlign(hMemDC, TA_LEFT | TA_TOP);
    SetTextColor(hMemDC, Plot->Color);
    PutText(hMemDC, 40, static_cast<int16_t>(360 + (iNumberOfPlotsAdded - 1) * iHeight), szLabel);
}

int16_t i_WaveChartData(HWND hWnd, char szLabel[4][WAVE_LABEL_SIZE], float fValue[4][WAVE_POINTS],
                        const I_RecStructure* Plots[4]) {
    // Every redraw draws the whole list in its order, so the list is the legend.
    int16_t nPlots = 0;
    for (I_RecStructure* p = i_DeletePlotList; p && nPlots < 4 && nPlots < iNumberOfPlotsAdded; p = p->next) {
        i_PlotLabel(hWnd, p, szLabel[nPlots]);
        WaveValues(p->HarmList, i_ComputeY, fValue[nPlots]);
        if (Plots) Plots[nPlots] = p;
        nPlots++;
    }
    return nPlots;
}

float computeplot(HarmRecStructure* HarmList, HWND hWnd) {
    (void)hWnd;
    float vmax = MAXSEARCH_START;
    for (int i = 0; i <= 470; i += 2) {
        int iAngle = i * 360 / 470;
        float y = std::fabs(i_ComputeY(HarmList, static_cast<float>(iAngle)));
        if (y > vmax) vmax = y;
    }
    return vmax;
}

// The same measure as the bus chart's: THD and the largest harmonic's share, NaN without a usable
// fundamental.
void CalculateTHD(HWND hWnd, HarmRecStructure* HarmList, float* THD, int16_t* MaxHarm,
                  float* MaxIMag) {
    CalculateTHDv(hWnd, HarmList, THD, MaxHarm, MaxIMag);
}

// The same waveform as the bus chart's.
float i_ComputeY(HarmRecStructure* HarmList, float fWtDeg) { return ComputeY(HarmList, fWtDeg); }

void i_PlotKey(const I_RecStructure* Plot, char* szKey, size_t iSize) {
    if (data_type == DATA_ISOLN && Plot->bParallel)
        std::snprintf(szKey, iSize, "%d,%d,%d", Plot->from_BusNo, Plot->to_BusNo, Plot->Circuit);
    else
        std::snprintf(szKey, iSize, "%d,%d", Plot->from_BusNo, Plot->to_BusNo);
}

void i_PlotHeading(const I_RecStructure* Plot, char* szHead, size_t iSize) {
    char szKey[24], szFrom[3 * sizeof Plot->from_BusName], szTo[3 * sizeof Plot->to_BusName];
    char szCase[3 * CASE_NAME_SIZE + 4];
    i_PlotKey(Plot, szKey, sizeof szKey);
    CsvName(Plot->from_BusName, szFrom, sizeof szFrom);
    CsvName(Plot->to_BusName, szTo, sizeof szTo);
    CsvCaseTag(Plot->iCase, szCase, sizeof szCase);
    if (!szFrom[0] && !szTo[0])
        std::snprintf(szHead, iSize, "%s%s", szKey, szCase);
    else
        std::snprintf(szHead, iSize, "%s %s -> %s%s", szKey, szFrom, szTo, szCase);
}

char* i_ChartCsv(HWND hWnd, BOOL bLegend, size_t* piSize) {
    char szLabel[4][WAVE_LABEL_SIZE];
    float fValue[4][WAVE_POINTS];
    const I_RecStructure* Plots[4] = {};
    int16_t nPlots = i_WaveChartData(hWnd, szLabel, fValue, Plots);
    char szHead[4][CSV_HEAD_SIZE];
    for (int k = 0; k < nPlots; k++) {
        if (bLegend) {
            std::snprintf(szHead[k], CSV_HEAD_SIZE, "%.*s", WAVE_LABEL_SIZE - 1, szLabel[k]);
            continue;
        }
        char szHeading[CSV_HEAD_SIZE - 8];
        i_PlotHeading(Plots[k], szHeading, sizeof szHeading);
        std::snprintf(szHead[k], CSV_HEAD_SIZE, "%s (A)", szHeading);
    }
    return WaveformCsv(nPlots, bLegend ? "angle" : "angle_deg", szHead, fValue, piSize);
}
