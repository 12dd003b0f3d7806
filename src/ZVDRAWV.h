// Bus voltage plots: the commands, their dialogs and the waveform chart.
#ifndef ZVDRAWV_H
#define ZVDRAWV_H

#include "ZVCOMMON.h"
#include "ZVGLOBAL.h"

void IDM_Add(HWND hWnd);
void IDM_Delete(HWND hWnd);
void IDM_Redraw(HWND hWnd);
void IDM_Coordinate(HWND hWnd);
void SelectPlot(HWND hWnd);
BOOL SELECTPLOTDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);
BOOL COORDINATEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);
COLORREF SelectColor(HWND hWnd, COLORREF PreviousColor);

// The chart drawn again in the other family (the spectrum or the waveforms); until it has been,
// an Add draws the whole chart afresh rather than append to the one shown.
void ChartFamilyChanged(HWND hWnd);

void DrawCoordinate(HWND hWnd, HDC hMemDC);
void DrawPlot(HWND hWnd, HDC hMemDC, PlotRecStructure* Plot);
void CalculateTHDv(HWND hWnd, HarmRecStructure* HarmList, float* THD, int16_t* MaxHarm,
                   float* MaxIMag);
float ComputeY(HarmRecStructure* HarmList, float fWtDeg);
// The label of a plot under the chart, from its harmonics: "  12-v LOAD 12, THD =  3.5%, V(5)= 2.1%".
void PlotLabel(HWND hWnd, const PlotRecStructure* Plot, HarmRecStructure* HarmList,
               char szLabel[WAVE_LABEL_SIZE]);
// The numbers behind the bus chart as it stands: each plot's label as the chart writes it and its
// rebuilt values at the chart's points (WaveGrid), in percent as the file gives them and before
// they are held in the frame, in the order of the labels; and, when asked, each plot's record.
// Returns the number of plots.
int16_t WaveChartData(HWND hWnd, char szLabel[4][WAVE_LABEL_SIZE], float fValue[4][WAVE_POINTS],
                      const PlotRecStructure* Plots[4] = nullptr);
// The plot's key as a command line names it: BUS:v or BUS:i.
void PlotKey(const PlotRecStructure* Plot, char* szKey, size_t iSize);
// Its heading in the chart's numbers: "KEY NAME", and " [CASE]" while two cases are compared.
void PlotHeading(const PlotRecStructure* Plot, char* szHead, size_t iSize);
// Those numbers as CSV (WaveformCsv), in percent as the file gives them: each column headed by the
// plot's label as the chart writes it (bLegend), else by "KEY NAME (%)".
char* ChartCsv(HWND hWnd, BOOL bLegend, size_t* piSize);

#endif
