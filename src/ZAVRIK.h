// The main window: entry point, window procedure, About box and file-type dialog.
#ifndef ZAVRIK_H
#define ZAVRIK_H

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
BOOL PROGINFODLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);
void IDM_filetype(HWND hWnd);

// Tells the user that the chart file could not be written (bWriting) or read back, so the chart
// on the screen is not the one the command meant to show.
void ChartFileError(HWND hWnd, BOOL bWriting);
BOOL FILETYPEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);

// Menu command identifiers, as the resource script numbers the menu items.
#define IDM_OPEN 101
#define IDM_EXPORT 102
#define IDM_EXIT 103
#define IDM_ADD 104
#define IDM_DELETE 105
#define IDM_REDRAW 106
#define IDM_COORDINATE 107

// Dialog control identifiers, as the resource script numbers the controls of the templates.
#define IDD_OK 201          // every dialog's default button
#define IDD_CANCEL 202
#define IDD_BUSLIST 301     // DIALOG_SELBUS: the bus quantities
#define IDD_COLOR 302       // the selection and coordinate dialogs' "Color ..." button
#define IDD_BRANCHLIST 303  // DIALOG_i_SELBUS: the branches or bus pairs
#define IDD_VSCALE 400      // DIALOG_COORDINATE: the V-Scale, or the branch chart's magnification
#define IDD_CYCLES 401      // DIALOG_COORDINATE: the cycles
#define IDD_ISOLN 501       // DIALOG_SELFILE: the kinds of file
#define IDD_VSOLN 502
#define IDD_ZSOLN 503

#endif
