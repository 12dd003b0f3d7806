// The main window: entry point, window procedure, About box and file-type dialog.
#ifndef ZAVRIK_H
#define ZAVRIK_H

#include <cstddef>
#include <cstdint>

#include "win16.h"

// The steps of WINMAIN before the About box: register the class (first instance only) and create
// and show the main window. The test harness starts the program through them too.
BOOL InitApplication(HINSTANCE hInstance);
HWND InitInstance(HINSTANCE hInstance, int nCmdShow);

int WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int nCmdShow);
LRESULT WNDPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam);
void WM_Create(HWND hWnd);
void WM_Paint(HWND hWnd);
void WM_Destroy(HWND hWnd);
void IDM_ProgInfo(HWND hWnd);
// The file-type dialog: the kind chosen (a DATA_ kind), or DATA_NONE when it was left with Escape
// or its close box. It opens with the kind chosen last ticked; OK with none ticked asks for one.
int16_t IDM_filetype(HWND hWnd);
BOOL FILETYPEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);

// The numbers behind the chart of the open study as CSV (a buffer to free, its length in
// *piSize); null with no study open or no memory. Each column headed for a program: "angle_deg"
// (or "order"), then "KEY NAME (UNIT)" per plot, KEY as a command line names the plot (File/Export
// writes these); or, bLegend, by the chart's labels as they stand.
char* CurrentChartCsv(HWND hWnd, BOOL bLegend, size_t* piSize);

// A file to open at start (zavrikon [--kind K] FILE): WINMAIN opens it once the About box is
// closed, as File/Open would once its dialogs were answered. iKind DATA_NONE: the one kind whose
// format check accepts the file, else the kind the user picks in the file-type dialog.
void SetStartupFile(int16_t iKind, const char* szPath);
void OpenStartupFile(HWND hWnd);

#endif
