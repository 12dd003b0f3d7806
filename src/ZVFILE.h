// Opening a data file, its format checks, the reset of the chart settings, and the bitmap export.
#ifndef ZVFILE_H
#define ZVFILE_H

#include <cstddef>

#include "win16.h"

void InitializeGlobals(void);
// File/Open after the file-type dialog: the open dialog, then OpenDataFile of the file chosen as
// iKind. TRUE when that file is now the open study; FALSE when the dialog was cancelled or failed
// or the file was refused, and nothing changed.
BOOL IDM_Open(HWND hWnd, int16_t iKind);
// Opens szPath as a solution file of iKind (a DATA_ kind) as File/Open does once the file is
// chosen: its first record checked and its items read, then the chart cleared and the lists and
// settings replaced by the new study's, and the window's title naming it. A file that cannot be
// read or is not of that kind is refused with a message that says what it seems to be, and the
// open study stays as it was: FALSE.
BOOL OpenDataFile(HWND hWnd, int16_t iKind, const char* szPath);
// A second case of the same network to compare with the open study (the renderer's --against;
// the window opens none): the file at szPath, checked as Open checks a file of the open file's kind
// and its items read as the case's own (iCase 1, CaseAddPlotList or i_CaseBusList). Each case is
// named after its file (its name without the folder and the extension; after the folder it is in,
// "after/plant", where the two files share a name) until SetCaseName names it.
// A file that cannot be read or is not of the kind is refused with Open's message, and FALSE. A
// comparison open before is replaced, its plots taken off the chart.
BOOL OpenCaseFile(HWND hWnd, const char* szPath);
// Ends a comparison: the second case's records released, its plots too (Open does this).
void CloseCaseFile(void);
// The name the labels carry for a case, cut to CASE_NAME_SIZE - 1 bytes (never inside a UTF-8
// character).
void SetCaseName(int16_t iCase, const char* szName);
int GetDataFormat(TFILE* ifp);
int i_format_valid(TFILE* ifp);
// The kinds whose check of the first record (the one Open makes) accepts the file at szPath, as a
// mask of 1 << DATA_ kind; 0 when it fits none or cannot be read. A record of integers without
// names, or with one name, fits more than one kind.
int DataKindsOf(const char* szPath);
// Why a file is refused as iKind: "Data file format is not KIND", then what it seems to be where
// the checks of the first record can tell (": it looks like a branch current file").
void DataFileRefusal(const char* szPath, int16_t iKind, char* szText, size_t iSize);

// Whether the data file can still be opened for reading. The plots are read from it again and
// again; when it has been moved or made unreadable this tells the user, and the command that asked
// changes nothing: a chart of flat lines would pass for the study's. It comes back with the file.
BOOL DataFileReadable(HWND hWnd);
// File/Export: the save dialog offers the program's bitmap (first), PNG and SVG pictures of the
// chart at the window's scale and at 560 x 440, and the chart's numbers as CSV from ChartCsv (a
// buffer to free, null when there is no memory). The kind is the extension typed, else the filter
// chosen; a file that exists is replaced only when the user says so.
void IDM_Export(HWND hWnd, char* (*ChartCsv)(HWND hWnd, size_t* piSize));

#endif
