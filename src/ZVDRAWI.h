// Branch current plots: the commands with the automatic scale and magnification, and the chart.
#ifndef ZVDRAWI_H
#define ZVDRAWI_H

#include <cstddef>

#include "ZVCOMMON.h"
#include "ZVGLOBAL.h"

void i_IDM_Add(HWND hWnd);
void i_IDM_Delete(HWND hWnd);
void i_IDM_Redraw(HWND hWnd);
void i_IDM_Coordinate(HWND hWnd);
void i_SelectPlot(HWND hWnd);
BOOL I_SELECTPLOTDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);
BOOL I_COORDINATEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);
COLORREF i_SelectColor(HWND hWnd, COLORREF PreviousColor);

void i_DrawCoordinate(HWND hWnd, HDC hMemDC);
void i_DrawPlot(HWND hWnd, HDC hMemDC, I_RecStructure* Plot);
float computeplot(HarmRecStructure* HarmList, HWND hWnd);
void CalculateTHD(HWND hWnd, HarmRecStructure* HarmList, float* THD, int16_t* MaxHarm,
                  float* MaxIMag);
float i_ComputeY(HarmRecStructure* HarmList, float fWtDeg);
// The label of a branch under the chart, from its harmonics:
// "    2 FEEDER F2 ->     3 DRIVE BUS, THD = 21.5%, I(5)=19.0%".
void i_PlotLabel(HWND hWnd, const I_RecStructure* Plot, char szLabel[WAVE_LABEL_SIZE]);
// The numbers behind the branch chart as it stands: each plot's label as the chart writes it and
// its rebuilt current at the chart's points (WaveGrid), in the file's unit and before it is held
// in the frame, in the order of the labels; and, when asked, each plot's record. Returns the
// number of plots.
int16_t i_WaveChartData(HWND hWnd, char szLabel[4][WAVE_LABEL_SIZE], float fValue[4][WAVE_POINTS],
                        const I_RecStructure* Plots[4] = nullptr);
// The branch's or bus pair's key as a command line names it: FROM,TO, and FROM,TO,CIRCUIT for a
// branch of parallel circuits; and its heading in the chart's numbers, "KEY FROM NAME -> TO NAME"
// (and " [CASE]" while two cases are compared).
void i_PlotKey(const I_RecStructure* Plot, char* szKey, size_t iSize);
void i_PlotHeading(const I_RecStructure* Plot, char* szHead, size_t iSize);
// Those numbers as CSV (WaveformCsv): each column headed by the plot's label as the chart writes
// it (bLegend), else by its heading and " (A)".
char* i_ChartCsv(HWND hWnd, BOOL bLegend, size_t* piSize);

// The line the branch selection dialog lists for a branch record.
void i_FormatBranchLine(const I_RecStructure* Plot, char* szLine, size_t iSize);

#endif
