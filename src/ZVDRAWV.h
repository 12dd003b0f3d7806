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

#endif
