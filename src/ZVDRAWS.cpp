// Spectrum charts: each plotted item's harmonics as bars, one group per order side by side in the
// plots' colours, the limit steps of the chosen standard over them, the bars above their limits
// hatched, and the legend rows of the waveform charts.
#include "ZVDRAWS.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZVDRAWI.h"
#include "ZVDRAWV.h"
#include "ZVREADV.h"
#include "ZVRESID.h"

// Orders beyond this are left off: their groups would be narrower than a pixel.
const int16_t LAST_SPECTRUM_ORDER = 1000;

// The kinds of quantity, by the limits they are judged by.
#define VOLTAGES 0
#define CURRENTS 1

// The frame is the waveform charts'; the axis runs from 0 on its bottom row to the top value on its
// top row.
const int16_t SPECTRUM_LEFT = 70;
const int16_t SPECTRUM_RIGHT = 540;
const int16_t SPECTRUM_TOP = 30;
const int16_t SPECTRUM_BOTTOM = 319;

// A line sample beside a limits legend row, at the right end of the frame.
const int16_t SAMPLE_LEFT = 508;
const int16_t SAMPLE_RIGHT = 536;

// One plot of the chart, in legend order.
typedef struct SpectrumPlotStructure {
    COLORREF Color;
    int iKind;                   // VOLTAGES or CURRENTS
    HarmRecStructure* HarmList;  // a bus quantity's, read for this drawing; else the branch's own
    BOOL bReadHere;
    float fI1;                   // the fundamental the label's measure takes; NaN: none usable
    char szLabel[WAVE_LABEL_SIZE];
    const PlotRecStructure* Bus;
    const I_RecStructure* Branch;
} SpectrumPlotType;

// The chart as it will be drawn.
struct SpectrumChart {
    int16_t nPlots = 0;
    SpectrumPlotType Plot[4];
    int16_t iLastOrder = 2;              // the groups run from order 2 to this one
    BOOL bOnChart[2] = {FALSE, FALSE};   // a plot of the kind is on the chart
    BOOL bJudged[2] = {FALSE, FALSE};    // and the choice has limits for it
    study::LimitSet Limits[2];
    std::string WhyNot[2];               // why a kind on the chart is not judged
    BOOL bOneTable = FALSE;              // both kinds judged by the same table: one line
};

// The fundamental as CalculateTHDv takes it: the file's first record of order 1 (the list runs in
// reverse file order); NaN when there is none or it is zero.
static float Fundamental(const HarmRecStructure* HarmList) {
    float fI1 = NAN;
    for (const HarmRecStructure* p = HarmList; p; p = p->next)
        if (p->iOrder == 1.0f) fI1 = p->fMag;
    return fI1 == 0.0f ? NAN : fI1;
}

// A magnitude in percent of the fundamental, as the label's largest harmonic is computed.
static float Percent(float fMag, float fI1) { return static_cast<float>(fMag * 100.0 / fI1); }

// The file's first record of an order, or null.
static const HarmRecStructure* FirstOfOrder(const HarmRecStructure* HarmList, float fOrder) {
    const HarmRecStructure* Found = nullptr;
    for (const HarmRecStructure* p = HarmList; p; p = p->next)
        if (p->iOrder == fOrder) Found = p;
    return Found;
}

// Whether an order is drawn as a thin bar: not a whole number, and at a place on the axis.
static bool IsThinOrder(float fOrder, int16_t iLastOrder) {
    return fOrder != std::floor(fOrder) && fOrder >= 1.5f && fOrder <= iLastOrder + 0.5f;
}

// The percentage of an order that stands as a bar, false where none does: no record of the order,
// no usable fundamental, or nothing above zero.
static bool BarPercent(const SpectrumPlotType* Plot, const HarmRecStructure* Rec, float* fPercent) {
    if (!Rec) return false;
    *fPercent = Percent(Rec->fMag, Plot->fI1);
    return std::isfinite(*fPercent) && *fPercent > 0.0f;
}

static bool SameTable(const study::LimitSet& a, const study::LimitSet& b) {
    return a.name() == b.name() && a.byOrder == b.byOrder;
}

// Takes the plots on the chart, their harmonics, labels and limits. False for a kind of file that
// has no spectrum.
static bool GatherSpectrum(HWND hWnd, SpectrumChart* Chart) {
    if (data_type == DATA_VSOLN) {
        for (PlotRecStructure* p = DeletePlotList; p && Chart->nPlots < 4; p = p->next) {
            SpectrumPlotType* Plot = &Chart->Plot[Chart->nPlots++];
            std::memset(Plot, 0, sizeof *Plot);
            Plot->Color = p->Color;
            Plot->iKind = p->PlotType == 'i' ? CURRENTS : VOLTAGES;
            Plot->HarmList = ReadHarmList(p);
            Plot->bReadHere = TRUE;
            Plot->Bus = p;
            PlotLabel(hWnd, p, Plot->HarmList, Plot->szLabel);
        }
    } else if (data_type == DATA_ISOLN) {
        for (I_RecStructure* p = i_DeletePlotList; p && Chart->nPlots < 4; p = p->next) {
            SpectrumPlotType* Plot = &Chart->Plot[Chart->nPlots++];
            std::memset(Plot, 0, sizeof *Plot);
            Plot->Color = p->Color;
            Plot->iKind = CURRENTS;
            Plot->HarmList = p->HarmList;
            Plot->Branch = p;
            i_PlotLabel(hWnd, p, Plot->szLabel);
        }
    } else {
        return false;
    }

    float fHighest = 2.0f;
    for (int k = 0; k < Chart->nPlots; k++) {
        SpectrumPlotType* Plot = &Chart->Plot[k];
        Plot->fI1 = Fundamental(Plot->HarmList);
        Chart->bOnChart[Plot->iKind] = TRUE;
        for (const HarmRecStructure* r = Plot->HarmList; r; r = r->next)
            if (std::isfinite(r->iOrder) && r->iOrder > fHighest) fHighest = r->iOrder;
    }
    Chart->iLastOrder = fHighest >= LAST_SPECTRUM_ORDER ? LAST_SPECTRUM_ORDER
                                                        : static_cast<int16_t>(std::ceil(fHighest));

    for (int iKind = VOLTAGES; iKind <= CURRENTS; iKind++)
        if (Chart->bOnChart[iKind])
            Chart->bJudged[iKind] = study::limits_for(SpectrumLimits, iKind == CURRENTS, &Chart->Limits[iKind],
                                                      &Chart->WhyNot[iKind]);
    Chart->bOneTable = Chart->bJudged[VOLTAGES] && Chart->bJudged[CURRENTS] &&
                       SameTable(Chart->Limits[VOLTAGES], Chart->Limits[CURRENTS]);
    return true;
}

static void ReleaseSpectrum(SpectrumChart* Chart) {
    for (int k = 0; k < Chart->nPlots; k++)
        if (Chart->Plot[k].bReadHere) Chart->Plot[k].HarmList = DestroyHarmList(Chart->Plot[k].HarmList);
}

// The limit an order of a kind is drawn and judged against; negative where it is not judged.
static double LimitOf(const SpectrumChart* Chart, int iKind, int16_t iOrder) {
    return Chart->bJudged[iKind] ? Chart->Limits[iKind].at(iOrder) : -1.0;
}

// The limit lines drawn: the kinds judged, one line when one table judges both.
static int16_t LimitLines(const SpectrumChart* Chart, int iLineKind[2]) {
    int16_t n = 0;
    for (int iKind = VOLTAGES; iKind <= CURRENTS; iKind++)
        if (Chart->bJudged[iKind] && !(iKind == CURRENTS && Chart->bOneTable)) iLineKind[n++] = iKind;
    return n;
}

// The largest value the axis must hold: every bar drawn and every limit drawn.
static double LargestOnChart(const SpectrumChart* Chart) {
    double dLargest = 0.0;
    for (int k = 0; k < Chart->nPlots; k++) {
        const SpectrumPlotType* Plot = &Chart->Plot[k];
        float fPercent;
        for (int16_t g = 2; g <= Chart->iLastOrder; g++)
            if (BarPercent(Plot, FirstOfOrder(Plot->HarmList, g), &fPercent) && fPercent > dLargest)
                dLargest = fPercent;
        for (const HarmRecStructure* r = Plot->HarmList; r; r = r->next)
            if (IsThinOrder(r->iOrder, Chart->iLastOrder) && BarPercent(Plot, r, &fPercent) && fPercent > dLargest)
                dLargest = fPercent;
    }
    for (int iKind = VOLTAGES; iKind <= CURRENTS; iKind++)
        for (int16_t g = 2; g <= Chart->iLastOrder; g++)
            if (LimitOf(Chart, iKind, g) > dLargest) dLargest = LimitOf(Chart, iKind, g);
    return dLargest;
}

// The vertical axis: a step of 1, 2 or 5 times a power of ten, and its top, the first multiple of
// the step above dLargest that leaves iRoom units of the frame free above it (for the limits'
// legend), in at most ten divisions.
static void SpectrumScale(double dLargest, int iRoom, int16_t* nDivisions, double* dStep, int* iDecimals) {
    static const double kMantissa[] = {1.0, 2.0, 5.0};
    const double dSpan = SPECTRUM_BOTTOM - SPECTRUM_TOP;
    if (!(dLargest >= 0.01)) dLargest = 0.01;
    for (int e = -3; e <= 39; e++) {
        for (double m : kMantissa) {
            double step = m * std::pow(10.0, e);
            // The nudge keeps a value that is a multiple of the step, such as 0.3, below the top.
            double k = std::floor(dLargest / step * (1.0 + 1e-12)) + 1.0;
            while (k <= 10.0 && (k * step - dLargest) / (k * step) * dSpan < iRoom) k = k + 1.0;
            if (k <= 10.0) {
                *nDivisions = static_cast<int16_t>(k);
                *dStep = step;
                *iDecimals = e < 0 ? -e : 0;
                return;
            }
        }
    }
    *nDivisions = 10;
    *dStep = 1e39;
    *iDecimals = 0;
}

// The screen y of a percentage on an axis whose top is dTop.
static int16_t SpectrumY(double dValue, double dTop) {
    if (dValue > dTop) dValue = dTop;
    float fY = static_cast<float>(SPECTRUM_BOTTOM - dValue * (SPECTRUM_BOTTOM - SPECTRUM_TOP) / dTop);
    return TruncCoord(fY);
}

// Every n-th order is labelled, n the first of 1, 5, 10, 20, 50 ... whose labels do not touch: a
// digit is about a pixel wider than the font's average character.
static int16_t OrderLabelStep(float fGroup, int16_t iLastOrder, int16_t iAveWidth) {
    static const int16_t kSteps[] = {1, 5, 10, 20, 50, 100, 200, 500};
    int iDigits = 1;
    for (int16_t i = iLastOrder; i >= 10; i = static_cast<int16_t>(i / 10)) iDigits++;
    float fNeed = static_cast<float>(iDigits * (iAveWidth + 1) + iAveWidth / 2.0);
    for (int16_t iStep : kSteps)
        if (iStep * fGroup >= fNeed) return iStep;
    return 1000;
}

// The vertical scale's labels and ticks, and the grid lines across the frame at each inner level.
static void PutPercentScale(HDC hDC, ChartPens* Pens, int16_t nDivisions, double dStep, int iDecimals,
                            int16_t iHeight, int16_t iAveWidth) {
    char szText[64];
    double dTop = nDivisions * dStep;
    SetTextAlign(hDC, TA_RIGHT | TA_TOP);
    for (int16_t i = 0; i <= nDivisions; i++) {
        int16_t y = SpectrumY(i * dStep, dTop);
        std::snprintf(szText, sizeof szText, "%.*f", iDecimals, i * dStep);
        PutText(hDC, static_cast<int16_t>(SPECTRUM_LEFT - iAveWidth), TruncCoord(y - iHeight / 2.0), szText);
        if (i != 0 && i != nDivisions) {
            MoveTo(hDC, 68, y);
            LineTo(hDC, 72, y);
        }
    }
    SelectObject(hDC, Pens->hDot);
    for (int16_t i = 1; i < nDivisions; i++) {
        int16_t y = SpectrumY(i * dStep, dTop);
        MoveTo(hDC, SPECTRUM_LEFT + 1, y);
        LineTo(hDC, SPECTRUM_RIGHT - 1, y);
    }
    SelectObject(hDC, Pens->hAxis);
}

// The order axis: a label under each labelled group, a tick below the frame at each, the caption.
static void PutOrderScale(HDC hDC, int16_t iLastOrder, float fGroup, int16_t iHeight, int16_t iAveWidth) {
    char szText[16];
    int16_t iStep = OrderLabelStep(fGroup, iLastOrder, iAveWidth);
    SetTextAlign(hDC, TA_CENTER | TA_TOP);
    for (int16_t g = 2; g <= iLastOrder; g++) {
        if (iStep > 1 && g % iStep != 0) continue;
        std::snprintf(szText, sizeof szText, "%d", g);
        PutText(hDC, TruncCoord(SPECTRUM_LEFT + (g - 1.5f) * fGroup), 322, szText);
    }
    // After the labels, whose background would cover them.
    for (int16_t g = 2; g <= iLastOrder; g++) {
        if (iStep > 1 && g % iStep != 0) continue;
        int16_t x = TruncCoord(SPECTRUM_LEFT + (g - 1.5f) * fGroup);
        MoveTo(hDC, x, SPECTRUM_BOTTOM + 1);
        LineTo(hDC, x, SPECTRUM_BOTTOM + 4);
    }
    PutText(hDC, 305, static_cast<int16_t>(322 + iHeight), "Harmonic order");
}

// One plot's bars: a bar per whole order in its place in the group, solid, or hatched where it
// stands above its order's limit; a thin bar at the place of each order that is not whole (never
// judged).
static void DrawSpectrumBars(HDC hDC, const SpectrumChart* Chart, int k, float fGroup, double dTop) {
    const SpectrumPlotType* Plot = &Chart->Plot[k];
    HPEN hPen = MakePen(PS_SOLID, Plot->Color);
    HBRUSH hSolid = CreateSolidBrush(Plot->Color);
    HBRUSH hHatch = CreateHatchBrush(HS_DIAGCROSS, Plot->Color);
    HGDIOBJ hOldPen = SelectObject(hDC, hPen);
    HGDIOBJ hOldBrush = SelectObject(hDC, hSolid);
    HBRUSH hSelected = hSolid;

    float fBar = fGroup * 0.8f / Chart->nPlots;
    float fPercent;
    for (int16_t g = 2; g <= Chart->iLastOrder; g++) {
        if (!BarPercent(Plot, FirstOfOrder(Plot->HarmList, g), &fPercent)) continue;
        double dLimit = LimitOf(Chart, Plot->iKind, g);
        HBRUSH hWanted = dLimit >= 0 && fPercent > static_cast<float>(dLimit) ? hHatch : hSolid;
        if (hWanted != hSelected) {
            SelectObject(hDC, hWanted);
            hSelected = hWanted;
        }
        float fLeft = SPECTRUM_LEFT + (g - 2) * fGroup + 0.1f * fGroup + k * fBar;
        int16_t l = TruncCoord(fLeft);
        int16_t r = TruncCoord(fLeft + fBar);
        if (r <= l) r = static_cast<int16_t>(l + 1);
        Rectangle(hDC, l, SpectrumY(fPercent, dTop), r, SPECTRUM_BOTTOM + 1);
    }
    // Two units wide, the plots three apart, centred on the order's place.
    if (hSelected != hSolid) SelectObject(hDC, hSolid);
    for (const HarmRecStructure* p = Plot->HarmList; p; p = p->next) {
        if (!IsThinOrder(p->iOrder, Chart->iLastOrder) || FirstOfOrder(Plot->HarmList, p->iOrder) != p ||
            !BarPercent(Plot, p, &fPercent))
            continue;
        int16_t x = TruncCoord(SPECTRUM_LEFT + (p->iOrder - 1.5f) * fGroup + (k - (Chart->nPlots - 1) / 2.0f) * 3.0f - 1.0f);
        Rectangle(hDC, x, SpectrumY(fPercent, dTop), x + 2, SPECTRUM_BOTTOM + 1);
    }

    SelectObject(hDC, hOldBrush);
    SelectObject(hDC, hOldPen);
    DeleteObject(hSolid);
    DeleteObject(hHatch);
    DeleteObject(hPen);
}

// The style of a limit line: dashed; on a chart of voltages and currents each judged by its own
// table, the currents' dash-dot so the two can be told apart.
static int LimitStyle(const SpectrumChart* Chart, int iKind) {
    return iKind == CURRENTS && Chart->bJudged[VOLTAGES] && !Chart->bOneTable ? PS_DASHDOT : PS_DASH;
}

// A kind's limits as one step line over the groups, broken where an order is not judged.
static void DrawLimitSteps(HDC hDC, const SpectrumChart* Chart, int iKind, float fGroup, double dTop) {
    HPEN hPen = MakePen(LimitStyle(Chart, iKind), CoordinateColor);
    HGDIOBJ hOldPen = SelectObject(hDC, hPen);
    bool bDrawing = false;
    for (int16_t g = 2; g <= Chart->iLastOrder; g++) {
        double dLimit = LimitOf(Chart, iKind, g);
        if (dLimit < 0) {
            bDrawing = false;
            continue;
        }
        int16_t xl = TruncCoord(SPECTRUM_LEFT + (g - 2) * fGroup);
        int16_t xr = TruncCoord(SPECTRUM_LEFT + (g - 1) * fGroup);
        int16_t y = SpectrumY(dLimit, dTop);
        if (bDrawing)
            LineTo(hDC, xl, y);
        else
            MoveTo(hDC, xl, y);
        LineTo(hDC, xr, y);
        bDrawing = true;
    }
    SelectObject(hDC, hOldPen);
    DeleteObject(hPen);
}

// The number of rows the limits' legend takes in the free band at the top of the frame.
static int16_t LimitRows(const SpectrumChart* Chart) {
    if (SpectrumLimits.source == study::LimitChoice::Source::None) return 0;
    if (Chart->bOneTable) return 1;
    return static_cast<int16_t>((Chart->bOnChart[VOLTAGES] ? 1 : 0) + (Chart->bOnChart[CURRENTS] ? 1 : 0));
}

// The limits' legend at the top right of the frame, above every bar and limit: a row per kind of
// quantity on the chart naming its standard, with a sample of its line; or why it is not judged.
static void PutLimitsLegend(HDC hDC, const SpectrumChart* Chart, int16_t iHeight) {
    if (LimitRows(Chart) == 0) return;
    SetTextAlign(hDC, TA_RIGHT | TA_TOP);
    SetTextColor(hDC, CoordinateColor);
    int16_t y = SPECTRUM_TOP + 2;
    for (int iKind = VOLTAGES; iKind <= CURRENTS; iKind++) {
        if (!Chart->bOnChart[iKind] || (iKind == CURRENTS && Chart->bOneTable)) continue;
        std::string Text = Chart->bOneTable ? "Limits: " : iKind == VOLTAGES ? "Voltage limits: " : "Current limits: ";
        if (Chart->bJudged[iKind]) {
            Text += Chart->Limits[iKind].name();
            PutText(hDC, SAMPLE_LEFT - 5, y, Text.c_str());
            HPEN hPen = MakePen(LimitStyle(Chart, iKind), CoordinateColor);
            HGDIOBJ hOldPen = SelectObject(hDC, hPen);
            int16_t ySample = static_cast<int16_t>(y + iHeight / 2);
            MoveTo(hDC, SAMPLE_LEFT, ySample);
            LineTo(hDC, SAMPLE_RIGHT, ySample);
            SelectObject(hDC, hOldPen);
            DeleteObject(hPen);
        } else {
            Text += "none (" + Chart->WhyNot[iKind] + ")";
            PutText(hDC, SAMPLE_RIGHT, y, Text.c_str());
        }
        y = static_cast<int16_t>(y + iHeight);
    }
}

// The legend rows where the waveform chart of the family writes them: a bus chart's centred from
// the third row below the frame, a branch chart's from x = 40.
static void PutSpectrumLabels(HDC hDC, const SpectrumChart* Chart, int16_t iHeight) {
    iNumberOfPlotsAdded = 0;
    for (int k = 0; k < Chart->nPlots; k++) {
        iNumberOfPlotsAdded++;
        int16_t n = iNumberOfPlotsAdded;
        SetTextColor(hDC, Chart->Plot[k].Color);
        if (data_type == DATA_VSOLN) {
            SetTextAlign(hDC, TA_CENTER | TA_TOP);
            PutText(hDC, 305, static_cast<int16_t>(320 + (n + 1) * iHeight), Chart->Plot[k].szLabel);
        } else {
            SetTextAlign(hDC, TA_LEFT | TA_TOP);
            PutText(hDC, 40, static_cast<int16_t>(360 + (n - 1) * iHeight), Chart->Plot[k].szLabel);
        }
    }
}

void s_DrawSpectrum(HWND hWnd, HDC hMemDC) {
    SpectrumChart Chart;
    if (!GatherSpectrum(hWnd, &Chart)) return;

    int16_t iHeight, iAveWidth;
    GetWindowFontMetrics(hWnd, &iHeight, &iAveWidth);
    int16_t nDivisions;
    double dStep;
    int iDecimals;
    int16_t nRows = LimitRows(&Chart);
    SpectrumScale(LargestOnChart(&Chart), nRows > 0 ? nRows * iHeight + 4 : 0, &nDivisions, &dStep, &iDecimals);
    double dTop = nDivisions * dStep;
    float fGroup = static_cast<float>(470.0 / (Chart.iLastOrder - 1));

    ChartPens Pens;
    BeginChart(hMemDC, &Pens);
    Rectangle(hMemDC, SPECTRUM_LEFT, SPECTRUM_TOP, SPECTRUM_RIGHT, SPECTRUM_BOTTOM + 1);
    SetTextColor(hMemDC, CoordinateColor);
    PutPercentScale(hMemDC, &Pens, nDivisions, dStep, iDecimals, iHeight, iAveWidth);
    PutDescription(hMemDC);
    PutVerticalTitle(hMemDC, static_cast<int16_t>(175 - 8 * iHeight), iHeight, iAveWidth, "% OF FUNDAMENTAL");
    PutOrderScale(hMemDC, Chart.iLastOrder, fGroup, iHeight, iAveWidth);

    for (int k = 0; k < Chart.nPlots; k++) DrawSpectrumBars(hMemDC, &Chart, k, fGroup, dTop);
    // The bars stand on the axis.
    MoveTo(hMemDC, SPECTRUM_LEFT, SPECTRUM_BOTTOM);
    LineTo(hMemDC, SPECTRUM_RIGHT, SPECTRUM_BOTTOM);

    int iLineKind[2];
    int16_t nLines = LimitLines(&Chart, iLineKind);
    for (int16_t i = 0; i < nLines; i++) DrawLimitSteps(hMemDC, &Chart, iLineKind[i], fGroup, dTop);
    PutLimitsLegend(hMemDC, &Chart, iHeight);
    PutSpectrumLabels(hMemDC, &Chart, iHeight);

    EndChart(hMemDC, &Pens);
    ReleaseSpectrum(&Chart);
}

static int CompareOrders(const void* a, const void* b) {
    float x = *static_cast<const float*>(a), y = *static_cast<const float*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

BOOL s_SpectrumChartData(HWND hWnd, SpectrumDataType* Data) {
    std::memset(Data, 0, sizeof *Data);
    SpectrumChart Chart;
    if (!GatherSpectrum(hWnd, &Chart)) return FALSE;

    // The orders: the whole ones of the groups, then those drawn as thin bars, sorted, once each.
    size_t nRoom = static_cast<size_t>(Chart.iLastOrder - 1);
    for (int k = 0; k < Chart.nPlots; k++)
        for (const HarmRecStructure* p = Chart.Plot[k].HarmList; p; p = p->next) nRoom++;
    Data->fOrder = static_cast<float*>(std::malloc(nRoom * sizeof(float)));
    if (!Data->fOrder) {
        ReleaseSpectrum(&Chart);
        return FALSE;
    }
    int n = 0;
    for (int16_t g = 2; g <= Chart.iLastOrder; g++) Data->fOrder[n++] = g;
    for (int k = 0; k < Chart.nPlots; k++)
        for (const HarmRecStructure* p = Chart.Plot[k].HarmList; p; p = p->next)
            if (IsThinOrder(p->iOrder, Chart.iLastOrder)) Data->fOrder[n++] = p->iOrder;
    std::qsort(Data->fOrder, static_cast<size_t>(n), sizeof(float), CompareOrders);
    int nUnique = 0;
    for (int i = 0; i < n; i++)
        if (nUnique == 0 || Data->fOrder[nUnique - 1] != Data->fOrder[i]) Data->fOrder[nUnique++] = Data->fOrder[i];
    Data->iOrders = nUnique;

    int iLineKind[2];
    Data->nLimits = LimitLines(&Chart, iLineKind);
    size_t nCells = static_cast<size_t>(nUnique) * 4;
    Data->fPercent = static_cast<float*>(std::malloc(nCells * sizeof(float)));
    Data->dLimit = static_cast<double*>(std::malloc(static_cast<size_t>(nUnique) * 2 * sizeof(double)));
    if (!Data->fPercent || !Data->dLimit) {
        ReleaseSpectrum(&Chart);
        s_FreeSpectrumData(Data);
        return FALSE;
    }

    Data->nPlots = Chart.nPlots;
    for (int k = 0; k < Chart.nPlots; k++) {
        const SpectrumPlotType* Plot = &Chart.Plot[k];
        std::memcpy(Data->szLabel[k], Plot->szLabel, WAVE_LABEL_SIZE);
        Data->BusPlot[k] = Plot->Bus;
        Data->BranchPlot[k] = Plot->Branch;
        for (int i = 0; i < nUnique; i++) {
            const HarmRecStructure* Rec = FirstOfOrder(Plot->HarmList, Data->fOrder[i]);
            Data->fPercent[k * nUnique + i] = Rec ? Percent(Rec->fMag, Plot->fI1) : NAN;
        }
    }
    bool bMixed = Chart.bOnChart[VOLTAGES] && Chart.bOnChart[CURRENTS] && !Chart.bOneTable;
    for (int16_t j = 0; j < Data->nLimits; j++) {
        Data->szLimitKind[j] = !bMixed ? nullptr : iLineKind[j] == VOLTAGES ? "voltage" : "current";
        for (int i = 0; i < nUnique; i++) {
            float fOrder = Data->fOrder[i];
            Data->dLimit[j * nUnique + i] =
                fOrder == std::floor(fOrder) ? LimitOf(&Chart, iLineKind[j], static_cast<int16_t>(fOrder)) : -1.0;
        }
    }
    ReleaseSpectrum(&Chart);
    return TRUE;
}

void s_FreeSpectrumData(SpectrumDataType* Data) {
    std::free(Data->fOrder);
    std::free(Data->fPercent);
    std::free(Data->dLimit);
    Data->fOrder = nullptr;
    Data->fPercent = nullptr;
    Data->dLimit = nullptr;
}

// The heading of a plot's column, for a program or (bLegend) as the legend writes it.
static void SpectrumHeading(const SpectrumDataType* Data, int k, BOOL bLegend, char szHead[CSV_HEAD_SIZE]) {
    if (bLegend) {
        std::snprintf(szHead, CSV_HEAD_SIZE, "%.*s %%", WAVE_LABEL_SIZE - 1, Data->szLabel[k]);
    } else if (const PlotRecStructure* Bus = Data->BusPlot[k]) {
        char szHeading[CSV_HEAD_SIZE - 8];
        PlotHeading(Bus, szHeading, sizeof szHeading);
        std::snprintf(szHead, CSV_HEAD_SIZE, "%s (%%)", szHeading);
    } else {
        char szHeading[CSV_HEAD_SIZE - 8];
        i_PlotHeading(Data->BranchPlot[k], szHeading, sizeof szHeading);
        std::snprintf(szHead, CSV_HEAD_SIZE, "%s (%%)", szHeading);
    }
}

// Whether two plots of the chart are one item of the two cases compared: the same key, the first
// of the open file (after) and the second of the case it is compared with (before).
static bool SameItemBeforeAndAfter(const SpectrumDataType* Data, int iAfter, int iBefore) {
    const PlotRecStructure *a = Data->BusPlot[iAfter], *b = Data->BusPlot[iBefore];
    if (a && b)
        return a->iCase == 0 && b->iCase == 1 && a->BusNo == b->BusNo && a->PlotType == b->PlotType;
    const I_RecStructure *x = Data->BranchPlot[iAfter], *y = Data->BranchPlot[iBefore];
    return x && y && x->iCase == 0 && y->iCase == 1 && x->from_BusNo == y->from_BusNo && x->to_BusNo == y->to_BusNo &&
           x->Circuit == y->Circuit;
}

// The change of each item whose two cases are on the chart: the after plot's and the before plot's
// places in legend order, by the after plot's place.
static int16_t ChangePairs(const SpectrumDataType* Data, int iAfter[4], int iBefore[4]) {
    int16_t n = 0;
    for (int k = 0; k < Data->nPlots; k++)
        for (int j = 0; j < Data->nPlots; j++)
            if (SameItemBeforeAndAfter(Data, k, j)) {
                iAfter[n] = k;
                iBefore[n] = j;
                n++;
                break;
            }
    return n;
}

// The heading of an item's change column: "KEY NAME change (%)", or by its key, "KEY change %".
static void ChangeHeading(const SpectrumDataType* Data, int k, BOOL bLegend, char szHead[CSV_HEAD_SIZE]) {
    char szKey[24], szName[CSV_HEAD_SIZE - 32] = "";
    if (const PlotRecStructure* Bus = Data->BusPlot[k]) {
        PlotKey(Bus, szKey, sizeof szKey);
        CsvName(Bus->BusName, szName, sizeof szName);
    } else {
        const I_RecStructure* Branch = Data->BranchPlot[k];
        i_PlotKey(Branch, szKey, sizeof szKey);
        char szFrom[3 * sizeof Branch->from_BusName], szTo[3 * sizeof Branch->to_BusName];
        CsvName(Branch->from_BusName, szFrom, sizeof szFrom);
        CsvName(Branch->to_BusName, szTo, sizeof szTo);
        if (szFrom[0] || szTo[0]) std::snprintf(szName, sizeof szName, "%s -> %s", szFrom, szTo);
    }
    if (bLegend)
        std::snprintf(szHead, CSV_HEAD_SIZE, "%s change %%", szKey);
    else
        std::snprintf(szHead, CSV_HEAD_SIZE, "%s%s%s change (%%)", szKey, szName[0] ? " " : "", szName);
}

char* s_ChartCsv(HWND hWnd, BOOL bLegend, size_t* piSize) {
    SpectrumDataType Data;
    *piSize = 0;
    if (!s_SpectrumChartData(hWnd, &Data)) return nullptr;
    CsvText Csv;
    CsvBegin(&Csv);
    CsvField(&Csv, "order");
    char szHead[CSV_HEAD_SIZE];
    for (int k = 0; k < Data.nPlots; k++) {
        SpectrumHeading(&Data, k, bLegend, szHead);
        CsvField(&Csv, szHead);
    }
    int iAfter[4], iBefore[4];
    int16_t nChanges = ChangePairs(&Data, iAfter, iBefore);
    for (int16_t c = 0; c < nChanges; c++) {
        ChangeHeading(&Data, iAfter[c], bLegend, szHead);
        CsvField(&Csv, szHead);
    }
    for (int16_t j = 0; j < Data.nLimits; j++) {
        std::snprintf(szHead, sizeof szHead, "%s%slimit %s", Data.szLimitKind[j] ? Data.szLimitKind[j] : "",
                      Data.szLimitKind[j] ? " " : "", bLegend ? "%" : "(%)");
        CsvField(&Csv, szHead);
    }
    CsvEndRow(&Csv);
    for (int i = 0; i < Data.iOrders; i++) {
        CsvReal(&Csv, Data.fOrder[i]);
        for (int k = 0; k < Data.nPlots; k++) {
            float fValue = Data.fPercent[k * Data.iOrders + i];
            if (std::isnan(fValue))
                CsvEmpty(&Csv);
            else
                CsvReal(&Csv, fValue);
        }
        // After minus before, in points of percent; empty where either has no such harmonic.
        for (int16_t c = 0; c < nChanges; c++) {
            float fAfter = Data.fPercent[iAfter[c] * Data.iOrders + i];
            float fBefore = Data.fPercent[iBefore[c] * Data.iOrders + i];
            if (std::isnan(fAfter) || std::isnan(fBefore))
                CsvEmpty(&Csv);
            else
                CsvReal(&Csv, fAfter - fBefore);
        }
        // The tables' limits are few decimals (0.38, 2.5): as floats they read the same.
        for (int16_t j = 0; j < Data.nLimits; j++) {
            double dLimit = Data.dLimit[j * Data.iOrders + i];
            if (dLimit < 0)
                CsvEmpty(&Csv);
            else
                CsvReal(&Csv, static_cast<float>(dLimit));
        }
        CsvEndRow(&Csv);
    }
    s_FreeSpectrumData(&Data);
    return CsvFinish(&Csv, piSize);
}

// ---- The menu items and the Limits dialog.

// The plots on the chart drawn again as the family now chosen draws them.
static void RedrawInFamily(HWND hWnd) {
    if (data_type == DATA_VSOLN) ChartFamilyChanged(hWnd);
    if (data_type == DATA_ISOLN) i_IDM_Redraw(hWnd);
}

void s_SetSpectrumMenu(HWND hWnd) {
    HMENU hMenu = GetMenu(hWnd);
    if (!hMenu) return;
    CheckMenuItem(hMenu, IDM_SPECTRUM, MF_BYCOMMAND | (bSpectrum ? MF_CHECKED : MF_UNCHECKED));
    UINT iEnable = MF_BYCOMMAND | (data_type == DATA_ZSOLN ? MF_GRAYED : MF_ENABLED);
    EnableMenuItem(hMenu, IDM_SPECTRUM, iEnable);
    EnableMenuItem(hMenu, IDM_LIMITS, iEnable);
}

// Greyed for impedance files: a command that comes all the same does nothing.
void IDM_Spectrum(HWND hWnd) {
    if (data_type == DATA_ZSOLN) return;
    bSpectrum = bSpectrum ? FALSE : TRUE;
    s_SetSpectrumMenu(hWnd);
    RedrawInFamily(hWnd);
}

static bool SameChoice(const study::LimitChoice& a, const study::LimitChoice& b) {
    return a.source == b.source && a.standard == b.standard && a.hasKv == b.hasKv && a.kv == b.kv &&
           a.hasIscIl == b.hasIscIl && a.iscIl == b.iscIl;
}

void IDM_Limits(HWND hWnd) {
    if (data_type == DATA_ZSOLN) return;
    study::LimitChoice Before = SpectrumLimits;
    RunDialog(hWnd, "DIALOG_LIMITS", LIMITSDLGPROC);
    if (bSpectrum && !SameChoice(Before, SpectrumLimits)) RedrawInFamily(hWnd);
}

// The dialog's standards, by their radio buttons.
static const struct {
    int iButton;
    study::LimitChoice::Source Source;
    study::Standard Standard;
} kLimitButtons[] = {
    {IDD_LIMITS_NONE, study::LimitChoice::Source::None, study::Standard::Ieee519_2014},
    {IDD_LIMITS_IEEE2014, study::LimitChoice::Source::BuiltIn, study::Standard::Ieee519_2014},
    {IDD_LIMITS_IEEE2022, study::LimitChoice::Source::BuiltIn, study::Standard::Ieee519_2022},
    {IDD_LIMITS_EN50160, study::LimitChoice::Source::BuiltIn, study::Standard::En50160},
};

// A field's number: false, with the user told why, for a text that is no number above 0; an
// empty field gives no number.
static bool ReadLimitField(HWND hDlg, int iField, bool* bHas, double* dValue) {
    char szText[64];
    UINT n = GetDlgItemText(hDlg, iField, szText, sizeof szText);
    *bHas = false;
    const char* p = szText;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '\0') return true;
    std::string Error;
    bool bOk = n < sizeof szText - 1 && (iField == IDD_LIMITS_KV ? study::parse_kv_value(szText, dValue, &Error)
                                                                   : study::parse_isc_il_value(szText, dValue, &Error));
    if (!bOk) {
        if (Error.empty()) Error = "not a number: the text is too long";
        Error[0] = static_cast<char>(Error[0] >= 'a' && Error[0] <= 'z' ? Error[0] - 'a' + 'A' : Error[0]);
        ShowStop(hDlg, Error.c_str(), "WARNING");
        return false;
    }
    *bHas = true;
    return true;
}

// The choice as the dialog holds it; false (the dialog stays) for a field that is no number or an
// IEEE 519 choice without the bus voltage.
static bool ReadLimitsDialog(HWND hDlg, study::LimitChoice* Choice) {
    study::LimitChoice c;
    for (const auto& b : kLimitButtons)
        if (IsDlgButtonChecked(hDlg, b.iButton)) {
            c.source = b.Source;
            c.standard = b.Standard;
        }
    if (!ReadLimitField(hDlg, IDD_LIMITS_KV, &c.hasKv, &c.kv)) return false;
    if (!ReadLimitField(hDlg, IDD_LIMITS_ISCIL, &c.hasIscIl, &c.iscIl)) return false;
    bool bIeee = c.source == study::LimitChoice::Source::BuiltIn && c.standard != study::Standard::En50160;
    if (bIeee && !c.hasKv) {
        ShowStop(hDlg, "IEEE 519 judges bus voltages by their nominal voltage: enter the bus kV", "WARNING");
        return false;
    }
    *Choice = c;
    return true;
}

static void PutLimitField(HWND hDlg, int iField, bool bHas, double dValue) {
    char szText[64] = "";
    if (bHas) std::snprintf(szText, sizeof szText, "%g", dValue);
    SetDlgItemText(hDlg, iField, szText);
}

BOOL LIMITSDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (wMessage) {
        case WM_INITDIALOG: {
            int iButton = IDD_LIMITS_NONE;
            for (const auto& b : kLimitButtons)
                if (SpectrumLimits.source == study::LimitChoice::Source::BuiltIn && b.Source == SpectrumLimits.source &&
                    b.Standard == SpectrumLimits.standard)
                    iButton = b.iButton;
            CheckDlgButton(hDlg, iButton, BST_CHECKED);
            PutLimitField(hDlg, IDD_LIMITS_KV, SpectrumLimits.hasKv, SpectrumLimits.kv);
            PutLimitField(hDlg, IDD_LIMITS_ISCIL, SpectrumLimits.hasIscIl, SpectrumLimits.iscIl);
            // The keyboard starts on the choice in force; the focus is set here, so FALSE.
            SetFocus(GetDlgItem(hDlg, iButton));
            return FALSE;
        }
        case WM_COMMAND:
            switch (wParam) {
                case IDD_OK: {
                    study::LimitChoice Choice;
                    if (!ReadLimitsDialog(hDlg, &Choice)) return TRUE;
                    SpectrumLimits = Choice;
                    EndDialog(hDlg, TRUE);
                    return TRUE;
                }
                case IDD_CANCEL:
                case IDCANCEL:
                    EndDialog(hDlg, FALSE);
                    return TRUE;
                default:
                    return FALSE;
            }
    }
    return FALSE;
}
