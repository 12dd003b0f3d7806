// The main window: start-up, the window procedure with its command table, painting, shutdown,
// the About box and the file-type dialog.
#include "ZAVRIK.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "ZVCOMMON.h"
#include "ZVDRAWI.h"
#include "ZVDRAWS.h"
#include "ZVDRAWV.h"
#include "ZVDRAWZ.h"
#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "ZVREADV.h"
#include "ZVRESID.h"

static const char kMetaFileLeaf[] = "zavrik.met";

typedef void (*CommandFn)(HWND);

static void RefuseCoordinate(HWND hWnd) {
    ShowStop(hWnd, "Sorry! Resizing of plot not allowed for ZSOLN", "INFORMATION");
}

// The plot commands of each family, by data_type; no file has none.
struct Family {
    CommandFn Add, Delete, Redraw, Coordinate;
    char* (*Csv)(HWND, BOOL, size_t*);  // the chart's numbers
};
static const Family kFamilies[] = {
    /* DATA_NONE */ {},
    /* DATA_ISOLN */ {.Add = i_IDM_Add, .Delete = i_IDM_Delete, .Redraw = i_IDM_Redraw,
                      .Coordinate = i_IDM_Coordinate, .Csv = i_ChartCsv},
    /* DATA_VSOLN */ {.Add = IDM_Add, .Delete = IDM_Delete, .Redraw = IDM_Redraw,
                      .Coordinate = IDM_Coordinate, .Csv = ChartCsv},
    /* DATA_ZSOLN */ {.Add = z_IDM_Add, .Delete = z_IDM_Delete, .Redraw = z_IDM_Redraw,
                      .Coordinate = RefuseCoordinate, .Csv = z_ChartCsv},
};
static_assert(sizeof kFamilies / sizeof kFamilies[0] == DATA_ZSOLN + 1, "one family a kind");

static void RunForKind(CommandFn Family::*Command, HWND hWnd) {
    if (data_type < DATA_NONE || data_type > DATA_ZSOLN) return;
    CommandFn fn = kFamilies[data_type].*Command;
    if (fn) fn(hWnd);
}

// The chart holds four plots at most: its legend has four rows. "Or more" so that a count that
// ever got past four still refuses.
static BOOL ChartIsFull() { return iNumberOfPlotsAdded >= 4; }

// The kind chosen in the file-type dialog the last time it was left with OK (none at first).
static int16_t iLastFileType = DATA_NONE;

// The file named on the command line, opened once the main window is up.
static int16_t iStartupKind = DATA_NONE;
static char* szStartupFile = nullptr;

char* CurrentChartCsv(HWND hWnd, BOOL bLegend, size_t* piSize) {
    if (data_type < DATA_ISOLN || data_type > DATA_ZSOLN) return nullptr;
    if (bSpectrum && data_type != DATA_ZSOLN) return s_ChartCsv(hWnd, bLegend, piSize);
    return kFamilies[data_type].Csv(hWnd, bLegend, piSize);
}

// File/Export's numbers: each column headed for a program that reads them.
static char* ExportedCsv(HWND hWnd, size_t* piSize) { return CurrentChartCsv(hWnd, FALSE, piSize); }

// File/Open: the kind, the file, then at once the first Add of that kind. Leaving either dialog,
// or a file refused, ends the command there: the open study, its chart and its plots stay.
static void OnOpen(HWND hWnd) {
    int16_t iKind = IDM_filetype(hWnd);
    if (iKind == DATA_NONE || !IDM_Open(hWnd, iKind)) return;
    s_SetSpectrumMenu(hWnd);
    RunForKind(&Family::Add, hWnd);
}

static void OnExport(HWND hWnd) { IDM_Export(hWnd, ExportedCsv); }

static void OnExit(HWND hWnd) { WM_Destroy(hWnd); }

static void OnAdd(HWND hWnd) {
    if (ChartIsFull()) {
        ShowStop(hWnd, "Sorry! Cannot add more than 4 plots", "WARNING");
        return;
    }
    RunForKind(&Family::Add, hWnd);
}

static void OnDelete(HWND hWnd) { RunForKind(&Family::Delete, hWnd); }

static void OnRedraw(HWND hWnd) { RunForKind(&Family::Redraw, hWnd); }

static void OnCoordinate(HWND hWnd) { RunForKind(&Family::Coordinate, hWnd); }

static const struct {
    UINT id;
    CommandFn handler;
} kCommands[] = {
    {IDM_OPEN, OnOpen},     {IDM_EXPORT, OnExport}, {IDM_EXIT, OnExit},
    {IDM_ADD, OnAdd},       {IDM_DELETE, OnDelete}, {IDM_REDRAW, OnRedraw},
    {IDM_COORDINATE, OnCoordinate}, {IDM_SPECTRUM, IDM_Spectrum}, {IDM_LIMITS, IDM_Limits},
};

BOOL InitApplication(HINSTANCE hInstance) {
    WNDCLASS wc;
    std::memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WNDPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIcon(hInstance, "ZAVRIK");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    wc.lpszMenuName = "ZAVRIK";
    wc.lpszClassName = "ZAVRIK";
    return RegisterClass(&wc);
}

HWND InitInstance(HINSTANCE hInstance, int nCmdShow) {
    HWND hWnd = CreateWindow("ZAVRIK", "Zavrikon", WS_OVERLAPPEDWINDOW, 0, 0, 570, 480, nullptr,
                             nullptr, hInstance, nullptr);
    if (!hWnd) return nullptr;
    ShowWindow(hWnd, nCmdShow);
    UpdateWindow(hWnd);
    return hWnd;
}

int WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int nCmdShow) {
    (void)lpszCmdLine;
    hInst = hInstance;
    if (!hPrevInstance && !InitApplication(hInstance)) return 0;
    HWND hWnd = InitInstance(hInstance, nCmdShow);
    if (!hWnd) return 0;

    IDM_ProgInfo(hWnd);
    if (szStartupFile) OpenStartupFile(hWnd);

    // The keys of the accelerator table work: better than keys that do nothing.
    HACCEL hAccel = LoadAccelerators(hInstance, "ZAVRIK");
    MSG msg;
    std::memset(&msg, 0, sizeof msg);
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (hAccel && TranslateAccelerator(hWnd, hAccel, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<int>(msg.wParam);
}

LRESULT WNDPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    switch (wMessage) {
        case WM_CREATE:
            WM_Create(hWnd);
            return 0;
        case WM_PAINT:
            WM_Paint(hWnd);
            return 0;
        case WM_DESTROY:
            WM_Destroy(hWnd);
            return 0;
        case WM_COMMAND:
            if (LOWORD(lParam) != 0) return 0;  // a control's notification, not a menu pick
            for (const auto& c : kCommands) {
                if (c.id == static_cast<UINT>(wParam)) {
                    c.handler(hWnd);
                    break;
                }
            }
            return 0;
        default:
            return DefWindowProc(hWnd, wMessage, wParam, lParam);
    }
}

void WM_Create(HWND hWnd) {
    // The chart lives beside the start-up directory, by absolute path, so the file dialogs'
    // changes of directory never move it. Where that folder cannot be written, or another running
    // Zavrikon keeps its chart there, this one keeps its chart in a private file instead: two
    // windows never draw into one file, and neither's Exit removes the other's chart.
    char szDir[PATH_MAX];
    if (!_getcwd(szDir, sizeof szDir)) std::snprintf(szDir, sizeof szDir, ".");
    size_t nDir = std::strlen(szDir);
    const char* sep = (nDir > 0 && szDir[nDir - 1] == '/') ? "" : "/";
    char szPreferred[PATH_MAX + sizeof kMetaFileLeaf];
    std::snprintf(szPreferred, sizeof szPreferred, "%s%s%s", szDir, sep, kMetaFileLeaf);
    char szChart[PATH_MAX];
    const char* szPath = _claimfile(szPreferred, szChart, sizeof szChart) ? szChart : szPreferred;
    size_t nSize = std::strlen(szPath) + 1;
    delete[] szMetaFileName;
    szMetaFileName = new char[nSize];
    std::memcpy(szMetaFileName, szPath, nSize);

    HDC hMetaDC = CreateMetaFile(szMetaFileName);
    HMETAFILE hmf = CloseMetaFile(hMetaDC);
    if (hmf) DeleteMetaFile(hmf);

    PlotColor = 0x00FF0000;
    CoordinateColor = 0x00FF0000;
    iLastFileType = DATA_NONE;
    s_SetSpectrumMenu(hWnd);
}

// The chart fills the window: replayed at the largest whole scale its 560 x 440 page fits (never
// below the window's own), centred; the chart file is the same whatever the window's size.
void WM_Paint(HWND hWnd) {
    PAINTSTRUCT ps;
    BeginPaint(hWnd, &ps);
    HMETAFILE hmf = szMetaFileName ? GetMetaFile(szMetaFileName) : nullptr;
    if (hmf) _playmetafilefit(ps.hdc, hmf, 560, 440);
    EndPaint(hWnd, &ps);
    if (hmf) DeleteMetaFile(hmf);
}

void WM_Destroy(HWND hWnd) {
    (void)hWnd;
    PostQuitMessage(0);
    AddPlotList = DestroyPlotList(AddPlotList);
    DeletePlotList = DestroyPlotList(DeletePlotList);
    CaseAddPlotList = DestroyPlotList(CaseAddPlotList);
    if (szMetaFileName) _releasefile(szMetaFileName);  // only our own; nothing on the second run
}

void IDM_ProgInfo(HWND hWnd) { RunDialog(hWnd, "PROG_INFO", PROGINFODLGPROC); }

int16_t IDM_filetype(HWND hWnd) {
    int iResult = RunDialog(hWnd, "DIALOG_SELFILE", FILETYPEDLGPROC);
    if (iResult == -1) {
        // Without the dialog, Open goes on with the kind of the open study.
        ShowStop(hWnd, "Diolog Box not created ", "Error Message");
        return data_type;
    }
    if (iResult != 1) return DATA_NONE;
    return iLastFileType;
}

static const struct {
    int id;
    int16_t kind;
} kFileTypes[] = {{IDD_ISOLN, DATA_ISOLN}, {IDD_VSOLN, DATA_VSOLN}, {IDD_ZSOLN, DATA_ZSOLN}};

// The kind ticked: the first button, in identifier order, that reports checked.
static int16_t TickedFileType(HWND hDlg) {
    for (const auto& k : kFileTypes)
        if (IsDlgButtonChecked(hDlg, k.id)) return k.kind;
    return DATA_NONE;
}

BOOL FILETYPEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (wMessage == WM_INITDIALOG) {
        for (const auto& k : kFileTypes)
            if (k.kind == iLastFileType) CheckDlgButton(hDlg, k.id, BST_CHECKED);
        return FALSE;  // the keyboard starts where the dialog puts it: on OK
    }
    if (wMessage != WM_COMMAND) return FALSE;
    switch (wParam) {
        case IDD_OK: {
            int16_t iKind = TickedFileType(hDlg);
            if (iKind == DATA_NONE) {
                ShowStop(hDlg, "Choose the kind of file", "INFORMATION");
                return TRUE;  // the dialog stays for the choice
            }
            iLastFileType = iKind;
            EndDialog(hDlg, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(hDlg, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

void SetStartupFile(int16_t iKind, const char* szPath) {
    delete[] szStartupFile;
    szStartupFile = nullptr;
    iStartupKind = iKind;
    if (!szPath) return;
    size_t nSize = std::strlen(szPath) + 1;
    szStartupFile = new char[nSize];
    std::memcpy(szStartupFile, szPath, nSize);
}

// The kind given, else the one kind whose check of the first record accepts the file, else the
// one the user picks in the file-type dialog; then Open as after its dialogs, and the Add.
void OpenStartupFile(HWND hWnd) {
    int16_t iKind = iStartupKind;
    if (iKind == DATA_NONE) {
        switch (DataKindsOf(szStartupFile)) {
            case 1 << DATA_ISOLN: iKind = DATA_ISOLN; break;
            case 1 << DATA_VSOLN: iKind = DATA_VSOLN; break;
            case 1 << DATA_ZSOLN: iKind = DATA_ZSOLN; break;
            default: iKind = IDM_filetype(hWnd); break;
        }
    }
    if (iKind == DATA_NONE) return;
    iLastFileType = iKind;
    if (!OpenDataFile(hWnd, iKind, szStartupFile)) return;
    s_SetSpectrumMenu(hWnd);
    RunForKind(&Family::Add, hWnd);
}
