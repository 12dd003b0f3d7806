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
void IDM_filetype(HWND hWnd);
BOOL FILETYPEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);

#endif
