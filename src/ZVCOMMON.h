// Helpers the chart families share: dialogs and message boxes, list boxes read back, pens, text
// and font metrics, the parts of a chart that every family draws alike, and the label texts.
#ifndef ZVCOMMON_H
#define ZVCOMMON_H

#include <cstddef>

#include "ZVGLOBAL.h"

// Runs the dialog of the named template with the procedure; DialogBox's result (-1 without the
// template).
int RunDialog(HWND hWnd, LPCSTR szTemplate, DLGPROC DlgProc);

// The modal message box with only an OK button and the stop icon that every failure shows.
void ShowStop(HWND hWnd, const char* szText, const char* szCaption);

// The Coordinate command of a waveform family: its dialog, then the family's Redraw when the
// scale, the cycles or the axis colour changed.
void RunCoordinate(HWND hWnd, DLGPROC DlgProc, void (*Redraw)(HWND));

// The text of the selected line of a dialog's list box, or false when no line is selected or it
// does not fit iSize characters with its terminator.
bool GetSelectedLine(HWND hDlg, int iList, char* szLine, size_t iSize);

// The main window's font height and average character width, read just before use.
void GetWindowFontMetrics(HWND hWnd, int16_t* Height, int16_t* AveCharWidth);
// A pen of width 1.
HPEN MakePen(UINT Style, COLORREF Color);
// A whole string drawn at a point.
void PutText(HDC hDC, int16_t x, int16_t y, const char* szText);

// The default colour of the next plot, by the number of plots on the chart: red, black, magenta,
// green; with four plots the current colour stays.
COLORREF DefaultPlotColor(int16_t iPlots, COLORREF Current);

// A percentage of the fundamental ("%4.1f%"), or "undef" when the fundamental gives none (NaN).
void FormatPercent(char* szOut, size_t iSize, float fPercent);

// The file's description at the top left, without the line end the reader keeps.
void PutDescription(HDC hDC);

// A title down the left edge, one character a line, centred two average widths from the edge.
void PutVerticalTitle(HDC hDC, int16_t iTitleY, int16_t iHeight, int16_t iAveWidth,
                      const char* szTitle);

// The waveform charts' angle axis below the frame: a label every half cycle, ticks between.
void PutAngleScale(HDC hDC);

// A waveform across the frame of the waveform charts, in a pen of its own: Compute's value of the
// harmonic list every two pixels, scaled to fMaxRealY and iNumberOfCycles and held in the frame.
void DrawWaveform(HDC hDC, HarmRecStructure* HarmList, COLORREF Color,
                  float (*Compute)(HarmRecStructure*, float));

#endif
