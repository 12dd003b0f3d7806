// Impedance plots: the commands, the two-panel frequency-scan chart and its curve tracing.
#ifndef ZVDRAWZ_H
#define ZVDRAWZ_H

#include <cstddef>

#include "ZVGLOBAL.h"

void z_IDM_Add(HWND hWnd);
void z_IDM_Delete(HWND hWnd);
void z_IDM_Redraw(HWND hWnd);
void z_SelectPlot(HWND hWnd);
BOOL Z_SELECTPLOTDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);
COLORREF z_SelectColor(HWND hWnd, COLORREF PreviousColor);
void z_mag_error(HWND hWnd);
void z_computeplot(HWND hWnd, HarmRecStructure* HarmList, I_RecStructure* Plot);

void z_DrawCoordinate(HWND hWnd, HDC hMemDC);
void z_DrawPlot(HWND hWnd, HDC hMemDC, I_RecStructure* Plot);
// Room for a bus pair's name in the chart's data: both legend lines on one.
#define LEGEND_PAIR_SIZE (80 + CASE_NAME_SIZE)
// The plots of the impedance chart as it stands, in the order of their legends: each pair's name
// ("FROM NAME -> TO NAME", the two legend lines on one) and its harmonics as the chart plots them
// (owned by the plot); and, when asked, each plot's record. Returns the number of plots.
int16_t z_ScanChartData(char szLabel[4][LEGEND_PAIR_SIZE], HarmRecStructure* Lists[4],
                        const I_RecStructure* Plots[4] = nullptr);
// Those numbers as CSV (RFC 4180, as ZVCOMMON writes it): one row per harmonic order of any plot,
// rising; the order, then each plot's |Z| and angle, empty where it has no such order; headed by
// the pair's legend and " |Z|", " angle" (bLegend), else by its heading and " |Z| (ohm)",
// " angle (deg)".
char* z_ChartCsv(HWND hWnd, BOOL bLegend, size_t* piSize);
void CurveFitNone(HarmRecStructure* HarmList, float ReferenceY, int16_t iMaxY, int16_t iMinY,
                  HDC hMemDC);

#endif
