// Opening a data file, its format checks, the reset of the chart settings, and the bitmap export.
#ifndef ZVFILE_H
#define ZVFILE_H

#include "win16.h"

void InitializeGlobals(void);
void IDM_Open(HWND hWnd);
int GetDataFormat(TFILE* ifp);
int i_format_valid(TFILE* ifp);
void IDM_Export(HWND hWnd);

#endif
