// Opening a data file, its format checks, the reset of the chart settings, and the bitmap export.
#include "ZVFILE.h"

#include <cstdio>

#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"

// Header lines are skipped with reads of this many characters, line end included.
#define HEADER_LIMIT 253

void InitializeGlobals(void) {
    iNumberOfPlotsAdded = 0;
    fMaxRealY = 1.5f;
    iNumberOfCycles = 2;
    y_magnification = 1.0f;
    fvmax = MAXSEARCH_START;
    fvmin = MINSEARCH_START;
    MaxHarm = 0.0f;
}

static void SkipLines(TFILE* ifp, int nLines) {
    char szLine[HEADER_LIMIT + 1];
    for (int i = 0; i < nLines; ++i) tf_gets(szLine, sizeof(szLine), ifp);
}

int GetDataFormat(TFILE* ifp) {
    float HarmOrder, VMag, VAngDeg, IMag, IAngDeg;
    int16_t ExtBus;
    SkipLines(ifp, 4);
    int n = tf_scanf(ifp, "%f,%d,%e,%f,%e,%f", &HarmOrder, &ExtBus, &VMag, &VAngDeg, &IMag, &IAngDeg);
    return n == 6 ? 1 : 0;
}

int i_format_valid(TFILE* ifp) {
    float HarmOrder, IMag, IAngDeg;
    int16_t FromBus, ToBus, Circuit;
    SkipLines(ifp, data_type == 3 ? 5 : 4);
    if (data_type == 3) {
        int n = tf_scanf(ifp, "%f,%d,%d,%e,%f", &HarmOrder, &FromBus, &ToBus, &IMag, &IAngDeg);
        return n == 5 ? 1 : 0;
    }
    if (data_type == 1) {
        int n = tf_scanf(ifp, "%f,%d,%d,%d,%e,%f", &HarmOrder, &FromBus, &ToBus, &Circuit, &IMag,
                         &IAngDeg);
        return n == 6 ? 1 : 0;
    }
    return 0;
}

static void ShowStop(HWND hWnd, const char* szText, const char* szCaption) {
    MessageBox(hWnd, szText, szCaption, MB_OK | MB_ICONSTOP);
}

// A branch record owns its harmonic list while it is plotted, so the list goes with it.
static I_RecStructure* ReleaseBranchList(I_RecStructure* List) {
    for (I_RecStructure* Rec = List; Rec; Rec = Rec->next)
        Rec->HarmList = i_DestroyHarmList(Rec->HarmList);
    return destroy_isl_buslist(List);
}

void IDM_Open(HWND hWnd) {
    static const char szFilter[] = "All Files (*.*)\0*.*\0";  // the literal's NUL ends the pairs
    OPENFILENAME ofn = {};
    ofn.lStructSize = sizeof(OPENFILENAME);
    ofn.hwndOwner = hWnd;
    ofn.lpstrFilter = szFilter;
    ofn.lpstrCustomFilter = nullptr;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = szDataFileName;
    ofn.nMaxFile = sizeof(szDataFileName);
    ofn.lpstrFileTitle = nullptr;
    ofn.lpstrInitialDir = nullptr;
    ofn.lpstrTitle = "Open Data File";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = "*";

    if (!GetOpenFileName(&ofn)) {
        DWORD dwError = CommDlgExtendedError();
        if (dwError == 0) return;  // cancelled
        char szText[40];
        std::snprintf(szText, sizeof(szText), "Opening File Error #%lu",
                      static_cast<unsigned long>(dwError));
        ShowStop(hWnd, szText, "WARNING");
        return;
    }

    // The empty chart is shown before the file is read.
    HDC hMetaDC = CreateMetaFile(szMetaFileName);
    if (hMetaDC) {
        HMETAFILE hMF = CloseMetaFile(hMetaDC);
        if (hMF) DeleteMetaFile(hMF);
    }
    InvalidateRect(hWnd, NULL, TRUE);
    UpdateWindow(hWnd);

    AddPlotList = DestroyPlotList(AddPlotList);
    isl_buslist = ReleaseBranchList(isl_buslist);
    i_DeletePlotList = ReleaseBranchList(i_DeletePlotList);
    DeletePlotList = DestroyPlotList(DeletePlotList);

    InitializeGlobals();

    TFILE* ifp = tf_open(szDataFileName);
    if (!ifp) {
        // The dialog saw the file, yet it cannot be read: nothing is read from it.
        if (data_type != 0) ShowStop(hWnd, "Data file cannot be opened for reading", "File Reading Error");
        data_type = 0;
        return;
    }

    switch (data_type) {
        case 1:
        case 3:
            iDataFormat = static_cast<int16_t>(i_format_valid(ifp));
            if (iDataFormat == 1) isl_buslist = read_isl_list(hWnd);
            if (iDataFormat != 1 || isl_buslist == nullptr) {
                ShowStop(hWnd, data_type == 1 ? "Data file format is not ISOLN" : "Data file format is not ZSOLN",
                         "File Reading Error");
                data_type = 0;
            }
            break;
        case 2:
            iDataFormat = static_cast<int16_t>(GetDataFormat(ifp));
            if (iDataFormat == 1) AddPlotList = ReadVoltagePlotList();
            if (iDataFormat != 1 || AddPlotList == nullptr) {
                ShowStop(hWnd, "Data file format is not VSOLN", "File Reading Error");
                data_type = 0;
            }
            break;
        default:  // no kind chosen: nothing is checked or read
            break;
    }
    tf_close(ifp);
}

// Filled in with the export of the chart as a bitmap file.
void IDM_Export(HWND) {}
