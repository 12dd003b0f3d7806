// Impedance plots: the Plot commands, the bus-pair selection, the data-error notice and the
// two-panel frequency-scan chart with its curve tracing.
#include "ZVDRAWZ.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ZVCOMMON.h"
#include "ZVFILE.h"
#include "ZVDRAWI.h"
#include "ZVDRAWV.h"
#include "ZVREADIZ.h"

// A legend line: "%5i %s" of a 16-bit number and a 13-character name.
#define LEGEND_SIZE 40
// Decade exponents beyond these mean nothing on the chart and would overflow its 16-bit
// arithmetic; a float magnitude lies well inside.
#define MAX_DECADE_EXPONENT 100
// Harmonic labels are 16-bit orders.
#define MAX_LABEL_ORDER 32760

void z_IDM_Add(HWND hWnd) {
    if (!DataFileReadable(hWnd)) return;  // asked before the dialog: the harmonics are read from it
    if (!PickBranchPlot(hWnd, z_SelectPlot, i_AddListOf(iPlotCase))) return;
    i_SelectedPlot->Color = PlotColor;
    i_SelectedPlot->HarmList = z_ReadHarmList(i_SelectedPlot);
    if (i_SelectedPlot->HarmList) {
        i_DeletePlotList = i_InsertPlotList(i_DeletePlotList, i_SelectedPlot);
        z_computeplot(hWnd, i_SelectedPlot->HarmList, i_SelectedPlot);
        z_IDM_Redraw(hWnd);
        i_SelectedPlot = nullptr;
        return;
    }

    // The pair is dropped from both lists until the next Open; nothing else holds it.
    z_mag_error(hWnd);
    std::free(i_SelectedPlot);
    i_SelectedPlot = nullptr;
}

void z_IDM_Delete(HWND hWnd) { DeleteBranchPlot(hWnd, z_SelectPlot, z_IDM_Redraw); }

// The decades and the harmonic axis follow the extremes of the plotted pairs.
void z_IDM_Redraw(HWND hWnd) {
    fvmax = MAXSEARCH_START;
    fvmin = MINSEARCH_START;
    MaxHarm = 0.0f;
    for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) {
        if (p->vmax > fvmax) fvmax = p->vmax;
        if (p->vmin < fvmin) fvmin = p->vmin;
        if (p->MaxHarm > MaxHarm) MaxHarm = p->MaxHarm;
    }
    RecordBranchChart(hWnd, z_DrawCoordinate, z_DrawPlot);
}

void z_SelectPlot(HWND hWnd) {
    // Without its template the dialog never ran, and the slot still holds the list head, which
    // the command would take for a key and free.
    if (RunDialog(hWnd, "DIALOG_i_SELBUS", Z_SELECTPLOTDLGPROC) == -1) i_SelectedPlot = nullptr;
}

// The branch current family's selection dialog serves bus pairs unchanged: the same template,
// lines, default colours, key and colour chooser.
BOOL Z_SELECTPLOTDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    return I_SELECTPLOTDLGPROC(hDlg, wMessage, wParam, lParam);
}

COLORREF z_SelectColor(HWND hWnd, COLORREF PreviousColor) { return SelectColor(hWnd, PreviousColor); }

void z_mag_error(HWND hWnd) {
    RunDialog(hWnd, "ZERO_FOUND", PROGINFODLGPROC);  // its OK ends it as the About box's does
}

void z_computeplot(HWND hWnd, HarmRecStructure* HarmList, I_RecStructure* Plot) {
    (void)hWnd;
    float vmax = MAXSEARCH_START;
    float vmin = MINSEARCH_START;
    float fMaxHarm = 0.0f;
    float fMinHarm = MINSEARCH_START;
    for (HarmRecStructure* p = HarmList; p; p = p->next) {
        if (p->iOrder > fMaxHarm) fMaxHarm = p->iOrder;
        if (p->iOrder < fMinHarm) fMinHarm = p->iOrder;
        if (p->fMag > vmax) vmax = p->fMag;
        if (p->fMag < vmin) vmin = p->fMag;
    }
    Plot->vmax = vmax;
    Plot->vmin = vmin;
    Plot->MaxHarm = fMaxHarm;
    Plot->MinHarm = fMinHarm;
}

static int16_t ClampExponent(double fExponent) {
    int16_t i = TruncCoord(fExponent);
    if (i > MAX_DECADE_EXPONENT) return MAX_DECADE_EXPONENT;
    if (i < -MAX_DECADE_EXPONENT) return -MAX_DECADE_EXPONENT;
    return i;
}

// The decade scale of the chart from fvmax and fvmin: the top and bottom exponents and the screen
// y of magnitude 1. When every magnitude is one and the same power of ten there are no decades
// to divide by, and the chart shows one, the one below the top.
static void DecadeScale(int16_t* iMaxY, int16_t* iMinY, float* ReferenceY) {
    *iMaxY = ClampExponent(std::ceil(std::log10(static_cast<double>(fvmax))));
    *iMinY = ClampExponent(std::floor(std::log10(static_cast<double>(fvmin))));
    if (*iMinY >= *iMaxY) *iMinY = static_cast<int16_t>(*iMaxY - 1);
    int16_t n = static_cast<int16_t>(*iMaxY - *iMinY);
    int16_t iReference = static_cast<int16_t>(30 + ((YMIDZ - 30) * *iMaxY) / n);
    *ReferenceY = static_cast<float>(iReference);
}

void z_DrawCoordinate(HWND hWnd, HDC hMemDC) {
    char szText[32];

    int16_t iHeight, iAveWidth;
    GetWindowFontMetrics(hWnd, &iHeight, &iAveWidth);
    float fFontHalfHeight = static_cast<float>(iHeight / 2.0);

    ChartPens Pens;  // the dotted one draws the grid
    BeginChart(hMemDC, &Pens);
    Rectangle(hMemDC, 70, 30, XMAXZ, YMIDZ);
    Rectangle(hMemDC, 70, YMIDZ, XMAXZ, YMAXZ);

    SetTextColor(hMemDC, CoordinateColor);
    SetTextAlign(hMemDC, TA_RIGHT | TA_TOP);
    int16_t iLabelX = static_cast<int16_t>(70 - iAveWidth);

    // Magnitude decades, one line per power of ten from the top down.
    int16_t iMaxY, iMinY;
    float ReferenceY;
    DecadeScale(&iMaxY, &iMinY, &ReferenceY);
    int16_t n = static_cast<int16_t>(iMaxY - iMinY);
    float fStep = static_cast<float>((YMIDZ - 30) / n);
    float fY = 30.0f;
    float fValue = static_cast<float>(std::pow(10.0, iMaxY));
    for (int16_t iExp = iMaxY; iExp >= iMinY; iExp--) {
        std::snprintf(szText, sizeof(szText), "%1.0e", fValue);
        PutText(hMemDC, iLabelX, TruncCoord(fY - fFontHalfHeight), szText);
        MoveTo(hMemDC, 70, TruncCoord(fY));
        LineTo(hMemDC, XMAXZ, TruncCoord(fY));
        fY = fY + fStep;
        fValue = fValue / 10.0f;
    }

    // Angle lines, 180 degrees apart.
    fY = static_cast<float>(YMIDZ + (YMAXZ - YMIDZ) / 4);
    int16_t iAngle = 180;
    for (int k = 0; k < 4; k++) {
        std::snprintf(szText, sizeof(szText), "%i%c", iAngle, 0xB0);
        PutText(hMemDC, iLabelX, TruncCoord(fY - fFontHalfHeight), szText);
        MoveTo(hMemDC, 70, TruncCoord(fY));
        LineTo(hMemDC, XMAXZ, TruncCoord(fY));
        fY = static_cast<float>(fY + (YMIDZ - 30) / 4.0);
        iAngle = static_cast<int16_t>(iAngle - 180);
    }

    PutVerticalTitle(hMemDC, 30, iHeight, iAveWidth, "Z MAGNITUDE  Z ANGLE");
    PutDescription(hMemDC);

    // The harmonic axis: order 1 on the left edge, then every sixth order with its grid line.
    SetTextAlign(hMemDC, TA_CENTER | TA_TOP);
    int16_t iLabelY = static_cast<int16_t>(YMAXZ + 2);
    PutText(hMemDC, 70, iLabelY, "1");
    SelectObject(hMemDC, Pens.hDot);
    float fX = 70 + 5 * (XMAXZ - 70) / MaxHarm;
    float fXStep = 6 * (XMAXZ - 70) / MaxHarm;
    for (int16_t iOrder = 6; iOrder <= MaxHarm && iOrder <= MAX_LABEL_ORDER;
         iOrder = static_cast<int16_t>(iOrder + 6)) {
        std::snprintf(szText, sizeof(szText), "%i", iOrder);
        PutText(hMemDC, TruncCoord(fX), iLabelY, szText);
        MoveTo(hMemDC, TruncCoord(fX), iLabelY);
        LineTo(hMemDC, TruncCoord(fX), 30);
        fX = fX + fXStep;
    }

    PutText(hMemDC, (XMAXZ + 70) / 2, static_cast<int16_t>(YMAXZ + 2 + iHeight), "HARMONIC");

    MoveTo(hMemDC, 70, (YMAXZ + YMIDZ) / 2);
    LineTo(hMemDC, XMAXZ, (YMAXZ + YMIDZ) / 2);

    EndChart(hMemDC, &Pens);
}

void z_DrawPlot(HWND hWnd, HDC hMemDC, I_RecStructure* Plot) {
    HPEN hPlotPen = MakePen(PS_SOLID, Plot->Color);
    HGDIOBJ hOldPen = SelectObject(hMemDC, hPlotPen);

    int16_t iMaxY, iMinY;
    float ReferenceY;
    DecadeScale(&iMaxY, &iMinY, &ReferenceY);
    CurveFitNone(Plot->HarmList, ReferenceY, iMaxY, iMinY, hMemDC);

    SelectObject(hMemDC, hOldPen);
    DeleteObject(hPlotPen);

    int16_t iHeight, iAveWidth;
    GetWindowFontMetrics(hWnd, &iHeight, &iAveWidth);
    iNumberOfPlotsAdded++;
    int16_t Offset = static_cast<int16_t>(3 * iNumberOfPlotsAdded - 3);

    SetTextAlign(hMemDC, TA_LEFT | TA_TOP);
    SetTextColor(hMemDC, Plot->Color);
    char szLine[LEGEND_SIZE];
    int16_t iY = static_cast<int16_t>(30 + Offset * iHeight);
    std::snprintf(szLine, sizeof(szLine), "%5i %s", Plot->from_BusNo, Plot->from_BusName);
    PutText(hMemDC, XMAXZ + 5, iY, szLine);
    std::snprintf(szLine, sizeof(szLine), "%5i %s", Plot->to_BusNo, Plot->to_BusName);
    PutText(hMemDC, XMAXZ + 5, static_cast<int16_t>(iY + iHeight), szLine);
    // A compared case names itself on the entry's third line, under the names.
    if (CaseNameOf(Plot->iCase)[0]) {
        char szCase[CASE_NAME_SIZE + 16];
        CaseLabelStructure Parts = {"      ", "", "", "", "", Plot->iCase, ""};
        FitCaseLabel(hWnd, &Parts, LEGEND_LINE_ROOM, szCase, sizeof szCase);
        PutText(hMemDC, XMAXZ + 5, static_cast<int16_t>(iY + 2 * iHeight), szCase);
    }
}

int16_t z_ScanChartData(char szLabel[4][LEGEND_PAIR_SIZE], HarmRecStructure* Lists[4],
                        const I_RecStructure* Plots[4]) {
    // Every redraw draws the whole list in its order, so the list is the legend.
    int16_t nPlots = 0;
    for (I_RecStructure* p = i_DeletePlotList; p && nPlots < 4 && nPlots < iNumberOfPlotsAdded; p = p->next) {
        const char* szCase = CaseNameOf(p->iCase);
        std::snprintf(szLabel[nPlots], LEGEND_PAIR_SIZE, "%5i %s -> %5i %s%s%s%s", p->from_BusNo, p->from_BusName,
                      p->to_BusNo, p->to_BusName, szCase[0] ? " [" : "", szCase, szCase[0] ? "]" : "");
        Lists[nPlots] = p->HarmList;
        if (Plots) Plots[nPlots] = p;
        nPlots++;
    }
    return nPlots;
}

// Points outside the panels are drawn where they fall; a coordinate beyond the 16-bit range (a
// MaxHarm of zero or less, a magnitude that has no logarithm) is saturated by TruncCoord.
static int16_t HarmonicX(const HarmRecStructure* p) {
    return TruncCoord((XMAXZ - 70) * (p->iOrder - 1) / MaxHarm + 70);
}

void CurveFitNone(HarmRecStructure* HarmList, float ReferenceY, int16_t iMaxY, int16_t iMinY,
                  HDC hMemDC) {
    if (HarmList == nullptr) return;
    int16_t n = static_cast<int16_t>(iMaxY - iMinY);
    if (n <= 0) n = 1;

    for (HarmRecStructure* p = HarmList; p; p = p->next) {
        float fLog = static_cast<float>(std::log10(static_cast<double>(p->fMag)));
        float fY = ReferenceY - fLog * (YMIDZ - 30) / n;
        if (p == HarmList)
            MoveTo(hMemDC, HarmonicX(p), TruncCoord(fY));
        else
            LineTo(hMemDC, HarmonicX(p), TruncCoord(fY));
    }

    for (HarmRecStructure* p = HarmList; p; p = p->next) {
        float fY = (YMAXZ + YMIDZ) / 2 - ((YMAXZ - YMIDZ) / 4) * (p->fAngDeg / 180);
        if (p == HarmList)
            MoveTo(hMemDC, HarmonicX(p), TruncCoord(fY));
        else
            LineTo(hMemDC, HarmonicX(p), TruncCoord(fY));
    }
}

static int CompareOrders(const void* a, const void* b) {
    float x = *static_cast<const float*>(a), y = *static_cast<const float*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The record of one order in a plot's list: the file's first, which the list, built in reverse
// file order, holds last.
static const HarmRecStructure* RecordOfOrder(const HarmRecStructure* List, float fOrder) {
    const HarmRecStructure* Found = nullptr;
    for (const HarmRecStructure* p = List; p; p = p->next)
        if (p->iOrder == fOrder) Found = p;
    return Found;
}

char* z_ChartCsv(HWND hWnd, BOOL bLegend, size_t* piSize) {
    (void)hWnd;
    char szLabel[4][LEGEND_PAIR_SIZE];
    HarmRecStructure* Lists[4];
    const I_RecStructure* Plots[4] = {};
    int16_t nPlots = z_ScanChartData(szLabel, Lists, Plots);
    size_t nOrders = 0;
    for (int k = 0; k < nPlots; k++)
        for (const HarmRecStructure* p = Lists[k]; p; p = p->next) nOrders++;
    float* fOrders = static_cast<float*>(std::malloc((nOrders ? nOrders : 1) * sizeof(float)));
    if (!fOrders) return nullptr;
    size_t n = 0;
    for (int k = 0; k < nPlots; k++)
        for (const HarmRecStructure* p = Lists[k]; p; p = p->next) fOrders[n++] = p->iOrder;
    std::qsort(fOrders, n, sizeof(float), CompareOrders);

    CsvText Csv;
    CsvBegin(&Csv);
    CsvField(&Csv, "order");
    char szName[CSV_HEAD_SIZE], szHead[CSV_HEAD_SIZE + 16];
    for (int k = 0; k < nPlots; k++) {
        if (bLegend)
            std::snprintf(szName, sizeof szName, "%.*s", LEGEND_PAIR_SIZE - 1, szLabel[k]);
        else
            i_PlotHeading(Plots[k], szName, sizeof szName);
        std::snprintf(szHead, sizeof szHead, "%s%s", szName, bLegend ? " |Z|" : " |Z| (ohm)");
        CsvField(&Csv, szHead);
        std::snprintf(szHead, sizeof szHead, "%s%s", szName, bLegend ? " angle" : " angle (deg)");
        CsvField(&Csv, szHead);
    }
    CsvEndRow(&Csv);
    for (size_t i = 0; i < n; i++) {
        if (i > 0 && fOrders[i] == fOrders[i - 1]) continue;
        CsvReal(&Csv, fOrders[i]);
        for (int k = 0; k < nPlots; k++) {
            const HarmRecStructure* Rec = RecordOfOrder(Lists[k], fOrders[i]);
            if (Rec) {
                CsvReal(&Csv, Rec->fMag);
                CsvReal(&Csv, Rec->fAngDeg);
            } else {
                CsvEmpty(&Csv);
                CsvEmpty(&Csv);
            }
        }
        CsvEndRow(&Csv);
    }
    std::free(fOrders);
    return CsvFinish(&Csv, piSize);
}
