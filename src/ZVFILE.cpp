// Opening a data file, its format checks, the reset of the chart settings, and the bitmap export.
#include "ZVFILE.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ZVCOMMON.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"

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
    char szLine[study::kHeaderLimit + 1];
    for (int i = 0; i < nLines; ++i) tf_gets(szLine, sizeof(szLine), ifp);
}

// Whether the rest of a first record, after the numbers of its kind, is what that kind has there:
// its names, or nothing. A number there means a record of another kind whose leading fields
// happened to convert (a branch current record read as impedances). With bOneName, a second quoted
// name means the same (a branch current record read as bus voltages).
static bool RestFitsTheKind(TFILE* ifp, bool bOneName) {
    char szRest[study::kHeaderLimit + 1];
    if (!tf_gets(szRest, sizeof(szRest), ifp)) return true;
    const char* p = szRest;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == ',') p++;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '+' || *p == '-') p++;
    if (*p == '.') p++;
    if (*p >= '0' && *p <= '9') return false;
    if (bOneName) {
        // A second name: the first one closed, a comma, and another opening quote (a quote
        // written twice inside a name is no second name).
        const char* q = std::strchr(szRest, '"');
        if (q) q = std::strchr(q + 1, '"');
        if (q) {
            q++;
            while (*q == ' ' || *q == '\t') q++;
            if (*q == ',') {
                q++;
                while (*q == ' ' || *q == '\t') q++;
                if (*q == '"') return false;
            }
        }
    }
    return true;
}

int GetDataFormat(TFILE* ifp) {
    float HarmOrder, VMag, VAngDeg, IMag, IAngDeg;
    int16_t ExtBus;
    SkipLines(ifp, study::kVHeaderLines);
    int n = tf_scanf(ifp, study::kVRecord, &HarmOrder, &ExtBus, &VMag, &VAngDeg, &IMag, &IAngDeg);
    return n == 6 && RestFitsTheKind(ifp, true) ? 1 : 0;
}

int i_format_valid(TFILE* ifp) {
    float HarmOrder, IMag, IAngDeg;
    int16_t FromBus, ToBus, Circuit;
    SkipLines(ifp, data_type == DATA_ZSOLN ? study::kZHeaderLines : study::kIHeaderLines);
    if (data_type == DATA_ZSOLN) {
        int n = tf_scanf(ifp, study::kZCheckRecord, &HarmOrder, &FromBus, &ToBus, &IMag, &IAngDeg);
        return n == 5 && RestFitsTheKind(ifp, false) ? 1 : 0;
    }
    if (data_type == DATA_ISOLN) {
        int n = tf_scanf(ifp, study::kICheckRecord, &HarmOrder, &FromBus, &ToBus, &Circuit, &IMag,
                         &IAngDeg);
        return n == 6 && RestFitsTheKind(ifp, false) ? 1 : 0;
    }
    return 0;
}

int DataKindsOf(const char* szPath) {
    int16_t iSavedType = data_type;  // i_format_valid reads the kind it checks from data_type
    int iKinds = 0;
    for (int16_t iKind : {DATA_ISOLN, DATA_VSOLN, DATA_ZSOLN}) {
        TFILE* ifp = tf_open(szPath);
        if (!ifp) break;
        data_type = iKind;
        if ((iKind == DATA_VSOLN ? GetDataFormat(ifp) : i_format_valid(ifp)) == 1) iKinds |= 1 << iKind;
        tf_close(ifp);
    }
    data_type = iSavedType;
    return iKinds;
}

static const char kCannotRead[] = "Data file cannot be opened for reading";

BOOL DataFileReadable(HWND hWnd) {
    TFILE* ifp = tf_open(szDataFileName);
    if (ifp) {
        tf_close(ifp);
        return TRUE;
    }
    ShowStop(hWnd, kCannotRead, "File Reading Error");
    return FALSE;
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
    HMETAFILE hMF = hMetaDC ? CloseMetaFile(hMetaDC) : nullptr;
    if (hMF) DeleteMetaFile(hMF);
    InvalidateRect(hWnd, NULL, TRUE);
    UpdateWindow(hWnd);
    if (hMF == nullptr) ChartFileError(hWnd, TRUE);  // the old chart stays on the screen

    AddPlotList = DestroyPlotList(AddPlotList);
    isl_buslist = ReleaseBranchList(isl_buslist);
    i_DeletePlotList = ReleaseBranchList(i_DeletePlotList);
    DeletePlotList = DestroyPlotList(DeletePlotList);

    InitializeGlobals();

    TFILE* ifp = tf_open(szDataFileName);
    if (!ifp) {
        // The dialog saw the file, yet it cannot be read: nothing is read from it.
        if (data_type != DATA_NONE) ShowStop(hWnd, kCannotRead, "File Reading Error");
        data_type = DATA_NONE;
        return;
    }

    switch (data_type) {
        case DATA_ISOLN:
        case DATA_ZSOLN:
            iDataFormat = static_cast<int16_t>(i_format_valid(ifp));
            if (iDataFormat == 1) isl_buslist = read_isl_list(hWnd);
            if (iDataFormat != 1 || isl_buslist == nullptr) {
                ShowStop(hWnd, data_type == DATA_ISOLN ? "Data file format is not ISOLN" : "Data file format is not ZSOLN",
                         "File Reading Error");
                data_type = DATA_NONE;
            }
            break;
        case DATA_VSOLN:
            iDataFormat = static_cast<int16_t>(GetDataFormat(ifp));
            if (iDataFormat == 1) AddPlotList = ReadVoltagePlotList();
            if (iDataFormat != 1 || AddPlotList == nullptr) {
                ShowStop(hWnd, "Data file format is not VSOLN", "File Reading Error");
                data_type = DATA_NONE;
            }
            break;
        default:  // no kind chosen: nothing is checked or read
            break;
    }
    tf_close(ifp);
}

// ---------------------------------------------------------------------------------------------
// File/Export: the chart, replayed off-screen, as a 560 x 440 bitmap in the 16 standard colours.

static const RGBQUAD rgbColors[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0},   {128, 128, 0, 0},   {128, 128, 128, 0},
    {192, 192, 192, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},     {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0},
};

static void ExportFailed(HWND hWnd, const char* what, const char* path) {
    char ErrMsg[300];
    std::snprintf(ErrMsg, sizeof ErrMsg, "%s %.200s", what, path);
    ShowStop(hWnd, ErrMsg, "WARNING");
}

// Writes all of `size` bytes; false on any failure (a full disk included).
static bool WriteAll(HFILE bfo, const void* data, UINT size) {
    return _lwrite(bfo, data, size) == size;
}

void IDM_Export(HWND hWnd) {
    static char szExportFileName[PATH_MAX];  // any path the system allows
    static const char szFilter[] = "BMP Files (*.bmp)\0*.*\0";
    const LONG kWidth = 560, kHeight = 440;
    const DWORD lBitsSize = 123200;

    szExportFileName[0] = '\0';
    OPENFILENAME ofnTemp;
    std::memset(&ofnTemp, 0, sizeof ofnTemp);
    ofnTemp.lStructSize = sizeof ofnTemp;
    ofnTemp.hwndOwner = hWnd;
    ofnTemp.lpstrFilter = szFilter;
    ofnTemp.lpstrCustomFilter = nullptr;
    ofnTemp.nFilterIndex = 1;
    ofnTemp.lpstrFile = szExportFileName;
    ofnTemp.nMaxFile = sizeof szExportFileName;
    ofnTemp.lpstrFileTitle = nullptr;
    ofnTemp.lpstrInitialDir = nullptr;
    ofnTemp.lpstrTitle = "Export Bitmap File";
    ofnTemp.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    ofnTemp.lpstrDefExt = "bmp";
    if (!GetSaveFileName(&ofnTemp)) {
        DWORD ErrVal = CommDlgExtendedError();
        if (ErrVal != 0) {
            char ErrMsg[48];
            std::snprintf(ErrMsg, sizeof ErrMsg, "Saving File Error #%lu", static_cast<unsigned long>(ErrVal));
            ShowStop(hWnd, ErrMsg, "WARNING");
        }
        return;
    }
    InvalidateRect(hWnd, nullptr, TRUE);
    UpdateWindow(hWnd);

    BITMAPFILEHEADER bmFileHeader;
    bmFileHeader.bfType = 0x4D42;  // "BM"
    bmFileHeader.bfSize = 14 + 40 + 64 + lBitsSize;
    bmFileHeader.bfReserved1 = 0;
    bmFileHeader.bfReserved2 = 0;
    bmFileHeader.bfOffBits = 14 + 40 + 64;

    BITMAPINFOHEADER bmInfoHeader;
    std::memset(&bmInfoHeader, 0, sizeof bmInfoHeader);
    bmInfoHeader.biSize = 40;
    bmInfoHeader.biWidth = kWidth;
    bmInfoHeader.biHeight = kHeight;
    bmInfoHeader.biPlanes = 1;
    bmInfoHeader.biBitCount = 4;
    bmInfoHeader.biCompression = BI_RGB;

    // Render first, so a chart that cannot be rendered leaves no file at all.
    HDC hDC = GetDC(hWnd);
    HDC hMemDC = CreateCompatibleDC(hDC);
    HBITMAP hBitmap = CreateCompatibleBitmap(hDC, kWidth, kHeight);
    BYTE* bmBits = new (std::nothrow) BYTE[lBitsSize];
    struct {
        BITMAPINFOHEADER bmiHeader;
        RGBQUAD bmiColors[16];
    } bmInfo;
    bool ok = hMemDC && hBitmap && bmBits;
    bool bChartRead = true;
    if (ok) {
        HGDIOBJ hBitmapOld = SelectObject(hMemDC, hBitmap);
        HMETAFILE hMetaFile = GetMetaFile(szMetaFileName);
        if (hMetaFile) {
            PlayMetaFile(hMemDC, hMetaFile);
            DeleteMetaFile(hMetaFile);
        }
        // Without the chart the bitmap would be a blank page passed off as the chart.
        bChartRead = ok = hMetaFile != nullptr;
        SelectObject(hMemDC, hBitmapOld);
        bmInfo.bmiHeader = bmInfoHeader;
        bmInfo.bmiColors[0] = rgbColors[0];
        ok = ok && GetDIBits(hDC, hBitmap, 0, kHeight, bmBits, reinterpret_cast<BITMAPINFO*>(&bmInfo),
                             DIB_RGB_COLORS) == kHeight;
    }
    if (hMemDC) DeleteDC(hMemDC);
    if (hBitmap) DeleteObject(hBitmap);
    if (hDC) ReleaseDC(hWnd, hDC);
    if (!ok) {
        delete[] bmBits;
        if (bChartRead)
            ExportFailed(hWnd, "Not enough memory to export the chart to", szExportFileName);
        else
            ChartFileError(hWnd, FALSE);
        return;
    }

    // The file appears whole at _lclose or not at all: a failed export neither leaves a partial
    // bitmap nor harms the file it was to replace.
    HFILE bfo = _lcreat(szExportFileName, 0);
    if (bfo == HFILE_ERROR) {
        delete[] bmBits;
        ExportFailed(hWnd, "Cannot create the bitmap file", szExportFileName);
        return;
    }
    bool written = WriteAll(bfo, &bmFileHeader, sizeof bmFileHeader) &&
                   WriteAll(bfo, &bmInfoHeader, sizeof bmInfoHeader) &&
                   WriteAll(bfo, rgbColors, sizeof rgbColors);
    for (int block = 0; written && block < 8; block++)
        written = WriteAll(bfo, bmBits + block * (lBitsSize / 8), lBitsSize / 8);
    delete[] bmBits;
    if (_lclose(bfo) == HFILE_ERROR) written = false;
    if (!written) ExportFailed(hWnd, "Could not write the bitmap file", szExportFileName);
}

