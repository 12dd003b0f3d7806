// Opening a data file, its format checks, the reset of the chart settings, and the bitmap export.
#include "ZVFILE.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ZVCOMMON.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"
#include "opendss_header.h"
#include "text.h"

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
    for (int16_t iCase = 0; iCase <= (szCaseFileName[0] ? 1 : 0); iCase++) {
        TFILE* ifp = tf_open(DataFileOf(iCase));
        if (!ifp) {
            ShowStop(hWnd, kCannotRead, "File Reading Error");
            return FALSE;
        }
        tf_close(ifp);
    }
    return TRUE;
}

// A branch record owns its harmonic list while it is plotted, so the list goes with it.
static I_RecStructure* ReleaseBranchList(I_RecStructure* List) {
    for (I_RecStructure* Rec = List; Rec; Rec = Rec->next)
        Rec->HarmList = i_DestroyHarmList(Rec->HarmList);
    return destroy_isl_buslist(List);
}

// What a refused file seems to be, for the refusal: the one kind whose check of the first record
// accepts it, when that is not the kind asked for; null when the checks cannot tell.
static const char* KindItLooksLike(const char* szPath, int16_t iKind) {
    int iKinds = DataKindsOf(szPath);
    if (iKinds & (1 << iKind)) return nullptr;  // its first record is of the kind asked for
    switch (iKinds) {
        case 1 << DATA_ISOLN: return "a branch current file";
        case 1 << DATA_VSOLN: return "a bus voltage file";
        case 1 << DATA_ZSOLN: return "an impedance file";
        default: return nullptr;
    }
}

void DataFileRefusal(const char* szPath, int16_t iKind, char* szText, size_t iSize) {
    static const char* const szKinds[] = {"", "ISOLN", "VSOLN", "ZSOLN"};
    int n = std::snprintf(szText, iSize, "Data file format is not %s", szKinds[iKind < 0 || iKind > 3 ? 0 : iKind]);
    if (n < 0 || static_cast<size_t>(n) >= iSize) return;
    const char* szLooks = KindItLooksLike(szPath, iKind);
    if (szLooks)
        std::snprintf(szText + n, iSize - n, ": it looks like %s", szLooks);
    else if (study::looks_like_monitor_export(szPath))
        std::snprintf(szText + n, iSize - n, ": it looks like an OpenDSS monitor export, convert it with zavrikon-import");
}

static void RefuseDataFile(HWND hWnd, const char* szPath, int16_t iKind) {
    char szText[200];
    DataFileRefusal(szPath, iKind, szText, sizeof szText);
    ShowStop(hWnd, szText, "File Reading Error");
}

// The window's title names the study: the file's name, without its folder.
static void TitleForStudy(HWND hWnd) {
    const char* szLeaf = std::strrchr(szDataFileName, '/');
    szLeaf = szLeaf ? szLeaf + 1 : szDataFileName;
    char szTitle[PATH_MAX + 16];
    std::snprintf(szTitle, sizeof szTitle, "Zavrikon - %s", szLeaf);
    SetWindowText(hWnd, szTitle);
}

// The open study, kept while another file is tried, and put back when that file is refused.
struct OpenStudy {
    int16_t iType;
    int16_t iFormat;
    char szName[sizeof szDataFileName];
    char szDesc[sizeof szDataFileDesc];
};

static void KeepStudy(OpenStudy* Study) {
    Study->iType = data_type;
    Study->iFormat = iDataFormat;
    std::memcpy(Study->szName, szDataFileName, sizeof Study->szName);
    std::memcpy(Study->szDesc, szDataFileDesc, sizeof Study->szDesc);
}

static void RestoreStudy(const OpenStudy* Study) {
    data_type = Study->iType;
    iDataFormat = Study->iFormat;
    std::memcpy(szDataFileName, Study->szName, sizeof szDataFileName);
    std::memcpy(szDataFileDesc, Study->szDesc, sizeof szDataFileDesc);
}

// The file is checked and read before anything of the open study is let go: a file refused
// leaves the chart, its plots, the lists and the settings as they were.
BOOL OpenDataFile(HWND hWnd, int16_t iKind, const char* szPath) {
    if (iKind != DATA_ISOLN && iKind != DATA_VSOLN && iKind != DATA_ZSOLN) return FALSE;
    static OpenStudy Study;  // a path's worth of bytes: not on the stack
    KeepStudy(&Study);
    int nPath = std::snprintf(szDataFileName, sizeof szDataFileName, "%s", szPath);
    TFILE* ifp = nPath >= 0 && static_cast<size_t>(nPath) < sizeof szDataFileName ? tf_open(szDataFileName) : nullptr;
    if (!ifp) {
        RestoreStudy(&Study);
        ShowStop(hWnd, kCannotRead, "File Reading Error");
        return FALSE;
    }

    data_type = iKind;  // the readers read the kind they read from it
    PlotRecStructure* BusList = nullptr;
    I_RecStructure* BranchList = nullptr;
    if (iKind == DATA_VSOLN) {
        iDataFormat = static_cast<int16_t>(GetDataFormat(ifp));
        if (iDataFormat == 1) BusList = ReadVoltagePlotList();
    } else {
        iDataFormat = static_cast<int16_t>(i_format_valid(ifp));
        if (iDataFormat == 1) BranchList = read_isl_list(hWnd);
    }
    tf_close(ifp);
    if (!BusList && !BranchList) {
        RestoreStudy(&Study);
        RefuseDataFile(hWnd, szPath, iKind);
        return FALSE;
    }
    int16_t iFormat = iDataFormat;

    // The new study replaces the old: the empty chart is shown first.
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
    CloseCaseFile();
    InitializeGlobals();
    AddPlotList = BusList;
    isl_buslist = BranchList;
    iDataFormat = iFormat;
    TitleForStudy(hWnd);
    return TRUE;
}

// The second case's plots leave the chart's lists (the next command draws the chart without them).
static void DropCasePlots(void) {
    for (PlotRecStructure** p = &DeletePlotList; *p;) {
        PlotRecStructure* Rec = *p;
        if (Rec->iCase != 1) {
            p = &Rec->next;
            continue;
        }
        *p = Rec->next;
        std::free(Rec);
    }
    for (I_RecStructure** p = &i_DeletePlotList; *p;) {
        I_RecStructure* Rec = *p;
        if (Rec->iCase != 1) {
            p = &Rec->next;
            continue;
        }
        *p = Rec->next;
        Rec->HarmList = i_DestroyHarmList(Rec->HarmList);
        std::free(Rec);
    }
}

void CloseCaseFile(void) {
    DropCasePlots();
    CaseAddPlotList = DestroyPlotList(CaseAddPlotList);
    i_CaseBusList = ReleaseBranchList(i_CaseBusList);
    szCaseFileName[0] = '\0';
    szCaseName[0][0] = szCaseName[1][0] = '\0';
    iPlotCase = 0;
}

void SetCaseName(int16_t iCase, const char* szName) {
    std::string sName = study::cut_utf8(szName, CASE_NAME_SIZE - 1);
    std::memcpy(szCaseName[iCase == 1 ? 1 : 0], sName.c_str(), sName.size() + 1);
}

// A case's name after its file: the file's name without the folder and the last extension; with
// bWithFolder, the folder it is in before it ("after/plant"), for two files of one name.
static std::string CaseNameOfFile(const char* szPath, bool bWithFolder) {
    std::string sPath = szPath;
    size_t iSlash = sPath.rfind('/');
    std::string sLeaf = iSlash == std::string::npos ? sPath : sPath.substr(iSlash + 1);
    size_t iDot = sLeaf.rfind('.');
    if (iDot != std::string::npos && iDot != 0) sLeaf.resize(iDot);
    if (!bWithFolder || iSlash == std::string::npos || iSlash == 0) return sLeaf;
    size_t iFolder = sPath.rfind('/', iSlash - 1);
    return sPath.substr(iFolder == std::string::npos ? 0 : iFolder + 1, iSlash - (iFolder == std::string::npos ? 0 : iFolder + 1)) +
           "/" + sLeaf;
}

// Both cases named after their files, told apart by their folders where the files share a name.
static void NameCasesAfterFiles(void) {
    bool bSame = CaseNameOfFile(szDataFileName, false) == CaseNameOfFile(szCaseFileName, false);
    SetCaseName(0, CaseNameOfFile(szDataFileName, bSame).c_str());
    SetCaseName(1, CaseNameOfFile(szCaseFileName, bSame).c_str());
}

// The second case is read whole before it replaces the one compared before: a file refused
// leaves the comparison as it was.
BOOL OpenCaseFile(HWND hWnd, const char* szPath) {
    if (data_type != DATA_ISOLN && data_type != DATA_VSOLN && data_type != DATA_ZSOLN) return FALSE;
    static char szKept[sizeof szCaseFileName];  // a path's worth of bytes: not on the stack
    std::memcpy(szKept, szCaseFileName, sizeof szKept);
    int nPath = std::snprintf(szCaseFileName, sizeof szCaseFileName, "%s", szPath);
    TFILE* ifp = nPath >= 0 && static_cast<size_t>(nPath) < sizeof szCaseFileName ? tf_open(szCaseFileName) : nullptr;
    PlotRecStructure* BusList = nullptr;
    I_RecStructure* BranchList = nullptr;
    if (ifp && data_type == DATA_VSOLN) {
        if (GetDataFormat(ifp) == 1) BusList = ReadCaseVoltagePlotList(1);
    } else if (ifp) {
        if (i_format_valid(ifp) == 1) BranchList = read_case_isl_list(hWnd, 1);
    }
    if (ifp) tf_close(ifp);
    std::memcpy(szCaseFileName, szKept, sizeof szCaseFileName);
    if (!ifp) {
        ShowStop(hWnd, kCannotRead, "File Reading Error");
        return FALSE;
    }
    if (!BusList && !BranchList) {
        RefuseDataFile(hWnd, szPath, data_type);
        return FALSE;
    }
    CloseCaseFile();
    std::snprintf(szCaseFileName, sizeof szCaseFileName, "%s", szPath);
    CaseAddPlotList = BusList;
    i_CaseBusList = BranchList;
    NameCasesAfterFiles();
    return TRUE;
}

BOOL IDM_Open(HWND hWnd, int16_t iKind) {
    static const char szFilter[] = "All Files (*.*)\0*.*\0";  // the literal's NUL ends the pairs
    // The dialog starts at the open study's file; what it chooses becomes the study only once
    // the file is read.
    static char szChosen[sizeof szDataFileName];
    std::memcpy(szChosen, szDataFileName, sizeof szChosen);
    OPENFILENAME ofn = {};
    ofn.lStructSize = sizeof(OPENFILENAME);
    ofn.hwndOwner = hWnd;
    ofn.lpstrFilter = szFilter;
    ofn.lpstrCustomFilter = nullptr;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = szChosen;
    ofn.nMaxFile = sizeof(szChosen);
    ofn.lpstrFileTitle = nullptr;
    ofn.lpstrInitialDir = nullptr;
    ofn.lpstrTitle = "Open Data File";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = "*";

    if (!GetOpenFileName(&ofn)) {
        DWORD dwError = CommDlgExtendedError();
        if (dwError == 0) return FALSE;  // cancelled
        char szText[40];
        std::snprintf(szText, sizeof(szText), "Opening File Error #%lu",
                      static_cast<unsigned long>(dwError));
        ShowStop(hWnd, szText, "WARNING");
        return FALSE;
    }
    return OpenDataFile(hWnd, iKind, szChosen);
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

// The chart as the 560 x 440 bitmap in the 16 standard colours, rendered off-screen before the file
// is touched.
static void ExportBitmap(HWND hWnd, const char* szExportFileName) {
    const LONG kWidth = 560, kHeight = 440;
    const DWORD lBitsSize = 123200;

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

// Any other kind of export: the bytes made, written through the same door.
static void ExportBytes(HWND hWnd, const char* szPath, const char* szWhat, const void* pBytes, DWORD iSize) {
    char szCannot[64], szCouldNot[64];
    std::snprintf(szCannot, sizeof szCannot, "Cannot create the %s file", szWhat);
    std::snprintf(szCouldNot, sizeof szCouldNot, "Could not write the %s file", szWhat);
    HFILE hFile = _lcreat(szPath, 0);
    if (hFile == HFILE_ERROR) {
        ExportFailed(hWnd, szCannot, szPath);
        return;
    }
    bool written = true;
    for (DWORD iDone = 0; written && iDone < iSize;) {
        UINT iBlock = static_cast<UINT>(iSize - iDone < 0x100000 ? iSize - iDone : 0x100000);
        written = WriteAll(hFile, static_cast<const BYTE*>(pBytes) + iDone, iBlock);
        iDone += iBlock;
    }
    if (_lclose(hFile) == HFILE_ERROR) written = false;
    if (!written) ExportFailed(hWnd, szCouldNot, szPath);
}

// What File/Export can write: the program's bitmap, the chart as a picture, its numbers.
enum ExportKind { EXPORT_BMP, EXPORT_PNG, EXPORT_SVG, EXPORT_CSV };
struct ExportType {
    ExportKind Kind;
    int iScale;  // pictures: their scale; 0 for the window's
};

// The extension of a path's file name, or an empty one.
static const char* ExtensionOf(const char* szPath) {
    const char* szLeaf = std::strrchr(szPath, '/');
    szLeaf = szLeaf ? szLeaf + 1 : szPath;
    const char* szDot = std::strrchr(szLeaf, '.');
    return szDot && szDot != szLeaf ? szDot + 1 : "";
}

static bool SameText(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// The save dialog's filters: the bitmap first, then PNG and SVG at the window's scale and, when
// that is not 1, at 560 x 440, then the numbers. Each entry's type goes to Types.
static int BuildExportFilter(int iWindowScale, char* szFilter, size_t iSize, ExportType Types[6]) {
    char szAtWindow[48] = "", szAtOne[32] = "";
    if (iWindowScale > 1) {
        std::snprintf(szAtWindow, sizeof szAtWindow, " at %d x %d, as the window shows it", 560 * iWindowScale,
                      440 * iWindowScale);
        std::snprintf(szAtOne, sizeof szAtOne, " at 560 x 440");
    }
    struct {
        const char* szName;
        const char* szDetail;
        const char* szPattern;
        ExportType Type;
        bool bShown;
    } Entries[] = {
        {"BMP Files", "", "*.bmp", {EXPORT_BMP, 1}, true},
        {"PNG Files", szAtWindow, "*.png", {EXPORT_PNG, iWindowScale}, true},
        {"PNG Files", szAtOne, "*.png", {EXPORT_PNG, 1}, iWindowScale > 1},
        {"SVG Files", szAtWindow, "*.svg", {EXPORT_SVG, iWindowScale}, true},
        {"SVG Files", szAtOne, "*.svg", {EXPORT_SVG, 1}, iWindowScale > 1},
        {"CSV Files, the numbers of the chart", "", "*.csv", {EXPORT_CSV, 0}, true},
    };
    size_t iAt = 0;
    int nTypes = 0;
    for (const auto& e : Entries) {
        if (!e.bShown) continue;
        int n = std::snprintf(szFilter + iAt, iSize - iAt, "%s%s (%s)", e.szName, e.szDetail, e.szPattern);
        iAt += static_cast<size_t>(n) + 1;
        n = std::snprintf(szFilter + iAt, iSize - iAt, "%s", e.szPattern);
        iAt += static_cast<size_t>(n) + 1;
        Types[nTypes++] = e.Type;
    }
    szFilter[iAt] = '\0';  // the pairs end with an empty string
    return nTypes;
}

// The kind of file the user asked for: by the extension typed when it names one, else by the
// filter chosen; a picture at the chosen filter's scale, else at the window's.
static ExportType ChosenExport(const char* szPath, const ExportType& Filter, int iWindowScale) {
    static const struct {
        const char* szExt;
        ExportKind Kind;
    } kExtensions[] = {{"bmp", EXPORT_BMP}, {"png", EXPORT_PNG}, {"svg", EXPORT_SVG}, {"csv", EXPORT_CSV}};
    ExportType Type = Filter;
    for (const auto& e : kExtensions)
        if (SameText(ExtensionOf(szPath), e.szExt)) Type.Kind = e.Kind;
    bool bPictureFilter = Filter.Kind == EXPORT_PNG || Filter.Kind == EXPORT_SVG;
    Type.iScale = bPictureFilter ? Filter.iScale : iWindowScale;
    return Type;
}

// The scale the window draws at: its pixels per inch over 96.
static int WindowScale(HWND hWnd) {
    HDC hDC = GetDC(hWnd);
    int iDpi = hDC ? GetDeviceCaps(hDC, LOGPIXELSX) : 96;
    if (hDC) ReleaseDC(hWnd, hDC);
    int iScale = iDpi / 96;
    return iScale < 1 ? 1 : (iScale > 4 ? 4 : iScale);
}

void IDM_Export(HWND hWnd, char* (*ChartCsv)(HWND, size_t*)) {
    static char szExportFileName[PATH_MAX];  // any path the system allows
    char szFilter[400];
    ExportType Types[6];
    const int iWindowScale = WindowScale(hWnd);
    const int nTypes = BuildExportFilter(iWindowScale, szFilter, sizeof szFilter, Types);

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
    ofnTemp.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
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

    int iFilter = ofnTemp.nFilterIndex >= 1 && static_cast<int>(ofnTemp.nFilterIndex) <= nTypes
                      ? static_cast<int>(ofnTemp.nFilterIndex) : 1;
    ExportType Type = ChosenExport(szExportFileName, Types[iFilter - 1], iWindowScale);
    switch (Type.Kind) {
        case EXPORT_BMP:
            ExportBitmap(hWnd, szExportFileName);
            return;
        case EXPORT_PNG:
        case EXPORT_SVG: {
            DWORD iSize = 0;
            BYTE* pBytes = _chartpicture(szMetaFileName, Type.Kind == EXPORT_PNG ? _PICTURE_PNG : _PICTURE_SVG,
                                         Type.iScale, &iSize);
            if (!pBytes) {
                ChartFileError(hWnd, FALSE);
                return;
            }
            ExportBytes(hWnd, szExportFileName, Type.Kind == EXPORT_PNG ? "PNG" : "SVG", pBytes, iSize);
            _freepicture(pBytes);
            return;
        }
        case EXPORT_CSV: {
            if (data_type == DATA_NONE || !ChartCsv) {
                ShowStop(hWnd, "No data file is open: the chart has no numbers to export", "INFORMATION");
                return;
            }
            size_t iSize = 0;
            char* szCsv = ChartCsv(hWnd, &iSize);
            if (!szCsv) {
                ExportFailed(hWnd, "Not enough memory to export the chart to", szExportFileName);
                return;
            }
            ExportBytes(hWnd, szExportFileName, "CSV", szCsv, static_cast<DWORD>(iSize));
            std::free(szCsv);
            return;
        }
    }
}
