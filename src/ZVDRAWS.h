// Spectrum charts: the harmonics of the plotted bus quantities or branches as bars, one group per
// order, in percent of each item's fundamental, against the limits chosen.
#ifndef ZVDRAWS_H
#define ZVDRAWS_H

#include "ZVCOMMON.h"
#include "ZVGLOBAL.h"

// Plot/Spectrum, a check item: checked, the bus voltage and branch current families draw the
// spectrum of their plots at every command; unchecked, their waveforms. The chart shown is drawn
// again at once in the family chosen.
void IDM_Spectrum(HWND hWnd);
// Plot/Limits ...: the standard drawn over the spectrum and the figures it needs, kept until the
// program exits; a spectrum shown is drawn again with them.
void IDM_Limits(HWND hWnd);
BOOL LIMITSDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);
// The menu as the open file's kind has it: both items greyed for an impedance file, which has no
// spectrum; Spectrum checked while it is chosen.
void s_SetSpectrumMenu(HWND hWnd);

// The spectrum of the plots on the chart of the open file's kind (DeletePlotList for bus voltage
// files, i_DeletePlotList for branch currents), drawn whole into the metafile context hMemDC: the
// axes, a bar per plot and order, the limits of SpectrumLimits and the legend rows as the waveform
// chart writes them. iNumberOfPlotsAdded becomes the number of plots drawn. A bus quantity's
// harmonics are read from the data file here.
void s_DrawSpectrum(HWND hWnd, HDC hMemDC);

// The numbers behind the spectrum as it stands, in legend order.
typedef struct SpectrumDataStructure {
    int16_t nPlots;
    char szLabel[4][WAVE_LABEL_SIZE];      // each plot's legend row
    const PlotRecStructure* BusPlot[4];    // a bus voltage chart's quantities; else null
    const I_RecStructure* BranchPlot[4];   // a branch current chart's branches; else null
    int iOrders;
    float* fOrder;     // ascending: the whole orders 2 to the highest, and the others drawn
    float* fPercent;   // [plot * iOrders + order]: percent of the fundamental; NaN: none
    int16_t nLimits;   // the limit lines drawn: none, one, or one for voltages and one for currents
    const char* szLimitKind[2];  // "voltage" or "current" where two lines are drawn; else null
    double* dLimit;    // [line * iOrders + order]: the limit; negative where the order is not judged
} SpectrumDataType;
// False when there is no spectrum (no bus voltage or branch current file) or no memory; the arrays
// are released with s_FreeSpectrumData.
BOOL s_SpectrumChartData(HWND hWnd, SpectrumDataType* Data);
void s_FreeSpectrumData(SpectrumDataType* Data);
// Those numbers as CSV (a buffer to free, its length in *piSize; null without memory): "order",
// then a column per plot headed "KEY NAME (%)" (bLegend: its label and " %"); while two cases are
// compared, a column per item whose two cases are both plotted, "KEY NAME change (%)" (bLegend:
// "KEY change %"), the open file's percentage minus the other case's; then each limit line drawn,
// "limit (%)" or "voltage limit (%)" and "current limit (%)" (bLegend: "limit %" ...).
char* s_ChartCsv(HWND hWnd, BOOL bLegend, size_t* piSize);

#endif
