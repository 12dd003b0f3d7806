// Opening a data file, its format checks, the reset of the chart settings, and the bitmap export.
#ifndef ZVFILE_H
#define ZVFILE_H

#include "win16.h"

void InitializeGlobals(void);
void IDM_Open(HWND hWnd);
int GetDataFormat(TFILE* ifp);
int i_format_valid(TFILE* ifp);
// The kinds whose check of the first record (the one Open makes) accepts the file at szPath, as a
// mask of 1 << DATA_ kind; 0 when it fits none or cannot be read. A record of integers without
// names, or with one name, fits more than one kind.
int DataKindsOf(const char* szPath);

// Whether the data file can still be opened for reading. The plots are read from it again and
// again; when it has been moved or made unreadable this tells the user, and the command that asked
// changes nothing: a chart of flat lines would pass for the study's. It comes back with the file.
BOOL DataFileReadable(HWND hWnd);
void IDM_Export(HWND hWnd);

#endif
