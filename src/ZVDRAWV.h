// Bus voltage plots: the commands, their dialogs and the waveform chart.
#ifndef ZVDRAWV_H
#define ZVDRAWV_H

#include "ZVGLOBAL.h"

void IDM_Add(HWND hWnd);
void IDM_Delete(HWND hWnd);
void IDM_Redraw(HWND hWnd);
void IDM_Coordinate(HWND hWnd);
void SelectPlot(HWND hWnd);
BOOL SELECTPLOTDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);
BOOL COORDINATEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);
COLORREF SelectColor(HWND hWnd, COLORREF PreviousColor);

void DrawCoordinate(HWND hWnd, HDC hMemDC);
void DrawPlot(HWND hWnd, HDC hMemDC, PlotRecStructure* Plot);
void CalculateTHDv(HWND hWnd, HarmRecStructure* HarmList, float* THD, int16_t* MaxHarm,
                   float* MaxIMag);
float ComputeY(HarmRecStructure* HarmList, float fWtDeg);

// The points of a waveform chart (bus voltages and branch currents alike): the first at screen
// x 70, then 71 to 539 in steps of 2.
#define WAVE_POINTS 236
// Room for a waveform plot's label under the chart.
#define WAVE_LABEL_SIZE 200
// The screen x of each point and the angle it stands for at the cycles shown, in degrees.
void WaveGrid(int16_t iX[WAVE_POINTS], float fAngle[WAVE_POINTS]);
// The numbers behind the bus chart as it stands: each plot's label as the chart writes it and its
// rebuilt values at the chart's points, in percent as the file gives them and before they are
// held in the frame, in the order of the labels. Returns the number of plots.
int16_t WaveChartData(HWND hWnd, char szLabel[4][WAVE_LABEL_SIZE], float fValue[4][WAVE_POINTS]);

// Drawing helpers the three chart families share: the main window's font metrics (read just
// before use), a width-1 pen, and a whole string drawn at a point.
void GetWindowFontMetrics(HWND hWnd, int16_t* Height, int16_t* AveCharWidth);
HPEN MakePen(UINT Style, COLORREF Color);
void PutText(HDC hDC, int16_t x, int16_t y, const char* szText);

#endif
