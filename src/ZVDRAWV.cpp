// Bus voltage plots: the Plot commands, the selection and coordinate dialogs, the colour chooser
// and the drawing of the bus waveform chart into the chart metafile.
#include "ZVDRAWV.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZVCOMMON.h"
#include "ZVDRAWS.h"
#include "ZVFILE.h"
#include "ZVREADV.h"
#include "ZVRESID.h"

// A selection line is "%4i %c\t%s": up to six characters of a 16-bit number, a blank, the
// letter, a tab and a name of up to 13 characters. Room to spare for a line read back.
#define SELLINE_SIZE 40

// Whether the chart file holds the chart of DeletePlotList. A recording that failed leaves the
// one before it in place (the file is replaced only when whole), so the next Add draws the whole
// chart again instead of appending to a chart that is out of date.
static bool bChartCurrent = true;

static int16_t CountPlots(const PlotRecStructure* List) {
    int16_t n = 0;
    for (; List; List = List->next) n++;
    return n;
}

// A key record is freed by PullPlotRec; one that never reaches it is freed here.
static void FreeKey(PlotRecStructure** Key) {
    std::free(*Key);
    *Key = nullptr;
}

static bool RecordChart(HWND hWnd);
static void AddToSpectrum(HWND hWnd);

void IDM_Add(HWND hWnd) {
    if (!DataFileReadable(hWnd)) return;  // asked before the dialog: the plot is read from it
    SelectedPlot = *AddListOf(iPlotCase);
    SelectPlot(hWnd);
    if (SelectedPlot == nullptr) return;
    if (bSpectrum) {
        AddToSpectrum(hWnd);
        return;
    }

    // The chart drawn so far is kept by replaying it into the new recording. One that cannot be
    // read back, or that is out of date, is drawn again from the plotted list, the new plot below.
    HMETAFILE hCopy = nullptr;
    if (DeletePlotList && bChartCurrent) {
        HMETAFILE hOld = GetMetaFile(szMetaFileName);
        if (hOld) {
            hCopy = CopyMetaFile(hOld, nullptr);
            DeleteMetaFile(hOld);
        }
        if (hCopy == nullptr) ChartFileError(hWnd, FALSE);
    }
    HDC hMemDC = CreateMetaFile(szMetaFileName);
    if (hMemDC == nullptr) {
        // Nothing can be recorded: the plot stays where it was.
        if (hCopy) DeleteMetaFile(hCopy);
        FreeKey(&SelectedPlot);
        ChartFileError(hWnd, TRUE);
        return;
    }
    bool bAfresh = DeletePlotList && hCopy == nullptr;
    if (hCopy) {
        PlayMetaFile(hMemDC, hCopy);
        DeleteMetaFile(hCopy);
    }

    if (DeletePlotList == nullptr || bAfresh) DrawCoordinate(hWnd, hMemDC);
    if (bAfresh) {
        iNumberOfPlotsAdded = 0;
        for (PlotRecStructure* p = DeletePlotList; p; p = p->next) DrawPlot(hWnd, hMemDC, p);
    }

    PullPlotRec(&SelectedPlot, AddListOf(iPlotCase));
    PlotRecStructure* Added = SelectedPlot;
    if (Added) {
        Added->Color = PlotColor;
        DrawPlot(hWnd, hMemDC, Added);
        DeletePlotList = InsertPlotList(DeletePlotList, Added);
        SelectedPlot = nullptr;
    }

    if (FinishChart(hWnd, hMemDC)) {
        bChartCurrent = true;
    } else {
        // The chart before this Add stays whole on disk: the plot goes back to where it was.
        if (Added) {
            DeletePlotList = Added->next;
            *AddListOf(Added->iCase) = InsertPlotList(*AddListOf(Added->iCase), Added);
            iNumberOfPlotsAdded--;
        }
        if (bAfresh) bChartCurrent = false;
    }
}

// The spectrum's bars stand side by side, so every plot added draws the chart afresh.
static void AddToSpectrum(HWND hWnd) {
    PullPlotRec(&SelectedPlot, AddListOf(iPlotCase));
    PlotRecStructure* Added = SelectedPlot;
    SelectedPlot = nullptr;
    if (!Added) return;
    Added->Color = PlotColor;
    DeletePlotList = InsertPlotList(DeletePlotList, Added);
    bool bWasCurrent = bChartCurrent;
    if (RecordChart(hWnd)) return;
    // The chart before this Add stays on disk: the plot goes back to where it was.
    DeletePlotList = Added->next;
    *AddListOf(Added->iCase) = InsertPlotList(*AddListOf(Added->iCase), Added);
    iNumberOfPlotsAdded = CountPlots(DeletePlotList);
    bChartCurrent = bWasCurrent;
}

void IDM_Delete(HWND hWnd) {
    // The plots that stay are drawn again from the file.
    if (CountPlots(DeletePlotList) > 1 && !DataFileReadable(hWnd)) return;
    SelectedPlot = DeletePlotList;
    SelectPlot(hWnd);
    if (SelectedPlot == nullptr) return;

    PullPlotRec(&SelectedPlot, &DeletePlotList);
    if (SelectedPlot) {
        *AddListOf(SelectedPlot->iCase) = InsertPlotList(*AddListOf(SelectedPlot->iCase), SelectedPlot);
        SelectedPlot = nullptr;
    }
    RecordChart(hWnd);
}

void IDM_Redraw(HWND hWnd) {
    if (DeletePlotList && !DataFileReadable(hWnd)) return;  // the chart shown stays
    RecordChart(hWnd);
}

// The chart afresh from DeletePlotList, once the data file is known to be there: the waveforms,
// or the spectrum when it is chosen. False when it could not be recorded.
static bool RecordChart(HWND hWnd) {
    HDC hMemDC = CreateMetaFile(szMetaFileName);
    if (hMemDC == nullptr) {
        // The old chart stays; the count follows the list, so the four-plot limit holds.
        iNumberOfPlotsAdded = CountPlots(DeletePlotList);
        bChartCurrent = false;
        ChartFileError(hWnd, TRUE);
        return false;
    }
    iNumberOfPlotsAdded = 0;

    if (DeletePlotList && bSpectrum) {
        s_DrawSpectrum(hWnd, hMemDC);
    } else if (DeletePlotList) {
        DrawCoordinate(hWnd, hMemDC);
        for (PlotRecStructure* p = DeletePlotList; p; p = p->next) DrawPlot(hWnd, hMemDC, p);
    }

    bChartCurrent = FinishChart(hWnd, hMemDC);
    return bChartCurrent;
}

static void Redraw(HWND hWnd) { RecordChart(hWnd); }

void ChartFamilyChanged(HWND hWnd) {
    bChartCurrent = false;
    IDM_Redraw(hWnd);
}

// Asked first: a new scale could not be drawn.
void IDM_Coordinate(HWND hWnd) {
    if (DeletePlotList && !DataFileReadable(hWnd)) return;
    RunCoordinate(hWnd, COORDINATEDLGPROC, Redraw);
}

void SelectPlot(HWND hWnd) {
    // Without its template the dialog never ran, and the slot still holds the list head, which
    // the command would take for a key and free.
    if (RunDialog(hWnd, "DIALOG_SELBUS", SELECTPLOTDLGPROC) == -1) SelectedPlot = nullptr;
}

// A bus quantity's selection line, what it is made of, and the record after it: the selection
// dialog's lines are kept between Adds (FillSelectionList).
static void FormatBusLine(const void* Rec, char* szLine, size_t iSize) {
    const PlotRecStructure* p = static_cast<const PlotRecStructure*>(Rec);
    std::snprintf(szLine, iSize, "%4i %c\t%s", p->BusNo, p->PlotType, p->BusName);
}

static void SignBusLine(const void* Rec, char Sig[SELSIG_SIZE]) {
    const PlotRecStructure* p = static_cast<const PlotRecStructure*>(Rec);
    std::memset(Sig, 0, SELSIG_SIZE);
    std::memcpy(Sig, &p->BusNo, sizeof(p->BusNo));
    Sig[2] = p->PlotType;
    std::memcpy(Sig + 3, p->BusName, strnlen(p->BusName, sizeof(p->BusName)));
}

// The dialog lists the records of the case the command works on (the plotted list holds both
// cases' while two are compared).
static const PlotRecStructure* FirstOfCase(const PlotRecStructure* p) {
    while (p && p->iCase != iPlotCase) p = p->next;
    return p;
}

static const void* NextBusLine(const void* Rec) { return FirstOfCase(static_cast<const PlotRecStructure*>(Rec)->next); }

static SelListStructure BusLines = {.Format = FormatBusLine, .Sign = SignBusLine, .Next = NextBusLine, .bItemData = false, .Kept = {}};

BOOL SELECTPLOTDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    char szLine[SELLINE_SIZE];

    switch (wMessage) {
        case WM_INITDIALOG: {
            PlotColor = DefaultPlotColor(iNumberOfPlotsAdded, PlotColor);
            const PlotRecStructure* List = FirstOfCase(SelectedPlot);
            SelectedPlot = nullptr;
            FillSelectionList(hDlg, IDD_BUSLIST, &BusLines, List);
            return TRUE;
        }
        case WM_COMMAND:
            // A double-click on a line chooses it, as OK does.
            if (wParam == IDD_BUSLIST && HIWORD(lParam) == LBN_DBLCLK) wParam = IDD_OK;
            switch (wParam) {
                case IDD_OK: {
                    SelectedPlot = nullptr;
                    if (GetSelectedLine(hDlg, IDD_BUSLIST, szLine, sizeof(szLine))) {
                        PlotRecStructure* Key = static_cast<PlotRecStructure*>(
                            std::calloc(1, sizeof(PlotRecStructure)));
                        if (Key) {
                            Key->iCase = iPlotCase;
                            if (std::sscanf(szLine, "%hd %c", &Key->BusNo, &Key->PlotType) == 2)
                                SelectedPlot = Key;
                            else
                                std::free(Key);
                        }
                    }
                    EndDialog(hDlg, TRUE);
                    return TRUE;
                }
                default:
                    return CancelOrColor(hDlg, wParam, FALSE, &PlotColor, SelectColor, IDD_BUSLIST);
            }
    }
    return FALSE;
}

BOOL COORDINATEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    char szLine[SELLINE_SIZE];

    switch (wMessage) {
        case WM_INITDIALOG: {
            static const float fScales[] = {0.5f, 1.0f, 1.5f, 2.0f};
            SendDlgItemMessage(hDlg, IDD_VSCALE, LB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(" 0.1"));
            for (float f : fScales) {
                std::snprintf(szLine, sizeof(szLine), " %.1f", f);
                SendDlgItemMessage(hDlg, IDD_VSCALE, LB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(szLine));
            }
            SendDlgItemMessage(hDlg, IDD_VSCALE, LB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(" 5.0"));
            SendDlgItemMessage(hDlg, IDD_VSCALE, LB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>("10.0"));
            AddCycleLines(hDlg);
            return TRUE;
        }
        case WM_COMMAND:
            switch (wParam) {
                case IDD_OK: {
                    if (GetSelectedLine(hDlg, IDD_VSCALE, szLine, sizeof(szLine))) {
                        float f;
                        if (std::sscanf(szLine, "%f", &f) == 1) fMaxRealY = f;
                    }
                    ReadCycleLine(hDlg);
                    EndDialog(hDlg, TRUE);
                    return TRUE;
                }
                default:
                    return CancelOrColor(hDlg, wParam, FALSE, &CoordinateColor, SelectColor, IDD_VSCALE);
            }
    }
    return FALSE;
}

COLORREF SelectColor(HWND hWnd, COLORREF PreviousColor) {
    COLORREF CustColors[16];
    for (COLORREF& c : CustColors) c = 0x00FFFFFF;

    CHOOSECOLOR cc;
    std::memset(&cc, 0, sizeof(cc));
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = hWnd;
    cc.rgbResult = PreviousColor;
    cc.lpCustColors = CustColors;
    cc.Flags = CC_PREVENTFULLOPEN;

    if (!ChooseColor(&cc)) return PreviousColor;
    return cc.rgbResult;
}

void DrawCoordinate(HWND hWnd, HDC hMemDC) {
    char szText[32];

    ChartPens Pens;
    int16_t iHeight, iAveWidth;
    BeginWaveformChart(hWnd, hMemDC, &Pens, &iHeight, &iAveWidth);

    // Vertical scale. Positions accumulate in single precision: the pixels depend on it.
    float fHalfHeight = static_cast<float>(iHeight / 2.0);
    float fLabelX = static_cast<float>(70.0 - iAveWidth);
    float fStep = 0.5f;
    if (fMaxRealY < 0.5f) fStep = fMaxRealY;
    if (fMaxRealY == 0.5f) fStep = 0.1f;
    if (fMaxRealY == 1.0f) fStep = 0.2f;
    if (fMaxRealY == 5.0f) fStep = 1.0f;
    if (fMaxRealY == 10.0f) fStep = 2.0f;
    int16_t n = TruncCoord(2 * fMaxRealY / fStep + 0.5);
    float fScreenStep = static_cast<float>(290.0 / n);
    const char* szFormat = fMaxRealY < 5.0f ? "%.1f" : "%.0f";
    float fScreenY = 30.0f;
    float fValue = fMaxRealY;
    for (int16_t i = 0; i <= n; i++) {
        std::snprintf(szText, sizeof(szText), szFormat, fValue);
        PutText(hMemDC, TruncCoord(fLabelX), TruncCoord(fScreenY - fHalfHeight), szText);
        if (i != 0 && i != n) {
            MoveTo(hMemDC, 68, TruncCoord(fScreenY));
            LineTo(hMemDC, 72, TruncCoord(fScreenY));
        }
        fScreenY = fScreenY + fScreenStep;
        fValue = fValue - fStep;
    }

    EndWaveformChart(hMemDC, &Pens, iHeight, iAveWidth, static_cast<int16_t>(175 - 5 * iHeight),
                     "AMPLITUDE", "Scale Factor = E+02");
}

// The plots of the chart in the order their labels stand, by legend row (iNumberOfPlotsAdded
// counts the rows drawn): an Add draws its plot below those already on the chart, a redraw draws
// them all in the order of the list.
static PlotRecStructure* LegendPlots[4];

void PlotLabel(HWND hWnd, const PlotRecStructure* Plot, HarmRecStructure* HarmList,
                      char szLabel[WAVE_LABEL_SIZE]) {
    float fTHD;
    int16_t iMaxHarm;
    float fMaxIMag;
    CalculateTHDv(hWnd, HarmList, &fTHD, &iMaxHarm, &fMaxIMag);
    char szTHD[64], szMax[64];
    FormatPercent(szTHD, sizeof(szTHD), fTHD);
    FormatPercent(szMax, sizeof(szMax), fMaxIMag);
    char cUpper = Plot->PlotType >= 'a' && Plot->PlotType <= 'z'
                      ? static_cast<char>(Plot->PlotType - 'a' + 'A')
                      : Plot->PlotType;
    if (!CaseNameOf(Plot->iCase)[0]) {
        std::snprintf(szLabel, WAVE_LABEL_SIZE, "%4i-%c %s, THD = %s, %c(%d)=%s", Plot->BusNo,
                      Plot->PlotType, Plot->BusName, szTHD, cUpper, iMaxHarm, szMax);
        return;
    }
    char szLead[16], szTail[WAVE_LABEL_SIZE];
    std::snprintf(szLead, sizeof szLead, "%4i-%c ", Plot->BusNo, Plot->PlotType);
    std::snprintf(szTail, sizeof szTail, ", THD = %s, %c(%d)=%s", szTHD, cUpper, iMaxHarm, szMax);
    CaseLabelStructure Parts = {szLead, Plot->BusName, "", "", "", Plot->iCase, szTail};
    FitCaseLabel(hWnd, &Parts, VOLTAGE_LABEL_ROOM, szLabel, WAVE_LABEL_SIZE);
}

void DrawPlot(HWND hWnd, HDC hMemDC, PlotRecStructure* Plot) {
    HarmRecStructure* HarmList = ReadHarmList(Plot);
    char szLabel[WAVE_LABEL_SIZE];
    PlotLabel(hWnd, Plot, HarmList, szLabel);
    DrawWaveform(hMemDC, HarmList, Plot->Color, ComputeY);
    HarmList = DestroyHarmList(HarmList);

    int16_t iHeight, iAveWidth;
    GetWindowFontMetrics(hWnd, &iHeight, &iAveWidth);
    iNumberOfPlotsAdded++;
    int16_t n = iNumberOfPlotsAdded;
    if (n >= 1 && n <= 4) LegendPlots[n - 1] = Plot;

    SetTextAlign(hMemDC, TA_CENTER | TA_TOP);
    SetTextColor(hMemDC, Plot->Color);
    PutText(hMemDC, 305, static_cast<int16_t>(320 + (n + 1) * iHeight), szLabel);
}

int16_t WaveChartData(HWND hWnd, char szLabel[4][WAVE_LABEL_SIZE], float fValue[4][WAVE_POINTS],
                      const PlotRecStructure* Plots[4]) {
    int16_t nPlots = 0;
    for (int16_t k = 0; k < iNumberOfPlotsAdded && k < 4; k++) {
        // A row whose plot has left the plotted list since (a redraw that could not be recorded
        // left the old chart standing) has no numbers behind it any more.
        const PlotRecStructure* p = DeletePlotList;
        while (p && p != LegendPlots[k]) p = p->next;
        if (!p) continue;
        HarmRecStructure* HarmList = ReadHarmList(LegendPlots[k]);
        PlotLabel(hWnd, LegendPlots[k], HarmList, szLabel[nPlots]);
        WaveValues(HarmList, ComputeY, fValue[nPlots]);
        // The reader gives magnitudes in hundreds of percent; the file's unit is the percent.
        for (int i = 0; i < WAVE_POINTS; i++)
            fValue[nPlots][i] = static_cast<float>(fValue[nPlots][i] * 100.0);
        DestroyHarmList(HarmList);
        if (Plots) Plots[nPlots] = LegendPlots[k];
        nPlots++;
    }
    return nPlots;
}

// THD and the largest harmonic's share are undefined (NaN) when the list has no fundamental or
// its magnitude is zero; with no harmonic besides it, the order is 0 at 0 %.
void CalculateTHDv(HWND hWnd, HarmRecStructure* HarmList, float* THD, int16_t* MaxHarm,
                   float* MaxIMag) {
    (void)hWnd;
    float fSum = 0.0f;
    float fLargest = MAXSEARCH_START;
    float fI1 = 0.0f;
    bool bFundamental = false;
    bool bHarmonic = false;

    *MaxHarm = 0;
    for (HarmRecStructure* p = HarmList; p; p = p->next) {
        if (p->iOrder == 1.0f) {
            fI1 = p->fMag;
            bFundamental = true;
        } else {
            fSum = fSum + p->fMag * p->fMag;
            if (p->fMag > fLargest) {
                fLargest = p->fMag;
                *MaxHarm = TruncCoord(p->iOrder);
                bHarmonic = true;
            }
        }
    }

    if (!bFundamental || fI1 == 0.0f) {
        *THD = NAN;
        *MaxIMag = NAN;
        return;
    }
    *THD = static_cast<float>(std::sqrt(fSum) * 100.0 / fI1);
    *MaxIMag = bHarmonic ? static_cast<float>(fLargest * 100.0 / fI1) : 0.0f;
}

float ComputeY(HarmRecStructure* HarmList, float fWtDeg) {
    float fY = 0.0f;
    for (HarmRecStructure* p = HarmList; p; p = p->next) {
        float fRad = (p->fAngDeg + p->iOrder * fWtDeg) * 0.0174532924f;
        fY = static_cast<float>(fY + p->fMag * std::sin(static_cast<double>(fRad)));
    }
    return static_cast<float>(fY * std::sqrt(2.0));
}

void PlotKey(const PlotRecStructure* Plot, char* szKey, size_t iSize) {
    std::snprintf(szKey, iSize, "%d:%c", Plot->BusNo, Plot->PlotType);
}

void PlotHeading(const PlotRecStructure* Plot, char* szHead, size_t iSize) {
    char szKey[16], szName[3 * sizeof Plot->BusName], szCase[3 * CASE_NAME_SIZE + 4];
    PlotKey(Plot, szKey, sizeof szKey);
    CsvName(Plot->BusName, szName, sizeof szName);
    CsvCaseTag(Plot->iCase, szCase, sizeof szCase);
    std::snprintf(szHead, iSize, "%s%s%s%s", szKey, szName[0] ? " " : "", szName, szCase);
}

char* ChartCsv(HWND hWnd, BOOL bLegend, size_t* piSize) {
    char szLabel[4][WAVE_LABEL_SIZE];
    float fValue[4][WAVE_POINTS];
    const PlotRecStructure* Plots[4] = {};
    int16_t nPlots = WaveChartData(hWnd, szLabel, fValue, Plots);
    char szHead[4][CSV_HEAD_SIZE];
    for (int k = 0; k < nPlots; k++) {
        if (bLegend) {
            std::snprintf(szHead[k], CSV_HEAD_SIZE, "%.*s", WAVE_LABEL_SIZE - 1, szLabel[k]);
            continue;
        }
        // Both quantities of a bus voltage solution are in percent (of their bases).
        char szHeading[CSV_HEAD_SIZE - 8];
        PlotHeading(Plots[k], szHeading, sizeof szHeading);
        std::snprintf(szHead[k], CSV_HEAD_SIZE, "%s (%%)", szHeading);
    }
    return WaveformCsv(nPlots, bLegend ? "angle" : "angle_deg", szHead, fValue, piSize);
}
