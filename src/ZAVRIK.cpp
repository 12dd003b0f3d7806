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
};
static const Family kFamilies[] = {
    /* DATA_NONE */ {},
    /* DATA_ISOLN */ {.Add = i_IDM_Add, .Delete = i_IDM_Delete, .Redraw = i_IDM_Redraw,
                      .Coordinate = i_IDM_Coordinate},
    /* DATA_VSOLN */ {.Add = IDM_Add, .Delete = IDM_Delete, .Redraw = IDM_Redraw,
                      .Coordinate = IDM_Coordinate},
    /* DATA_ZSOLN */ {.Add = z_IDM_Add, .Delete = z_IDM_Delete, .Redraw = z_IDM_Redraw,
                      .Coordinate = RefuseCoordinate},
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

// File/Open: the kind, the file, then at once the first Add of that kind. After a cancelled open
// dialog the old chart is still there, so that Add is left out when it would make a fifth plot
// (there is nothing to warn about: the user asked to open a file, not to add).
static void OnOpen(HWND hWnd) {
    IDM_filetype(hWnd);
    IDM_Open(hWnd);
    s_SetSpectrumMenu(hWnd);
    if (ChartIsFull()) return;
    RunForKind(&Family::Add, hWnd);
}

static void OnExport(HWND hWnd) { IDM_Export(hWnd); }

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
    s_SetSpectrumMenu(hWnd);
}

void WM_Paint(HWND hWnd) {
    PAINTSTRUCT ps;
    BeginPaint(hWnd, &ps);
    HMETAFILE hmf = szMetaFileName ? GetMetaFile(szMetaFileName) : nullptr;
    if (hmf) PlayMetaFile(ps.hdc, hmf);
    EndPaint(hWnd, &ps);
    if (hmf) DeleteMetaFile(hmf);
}

void WM_Destroy(HWND hWnd) {
    (void)hWnd;
    PostQuitMessage(0);
    AddPlotList = DestroyPlotList(AddPlotList);
    DeletePlotList = DestroyPlotList(DeletePlotList);
    if (szMetaFileName) _releasefile(szMetaFileName);  // only our own; nothing on the second run
}

void IDM_ProgInfo(HWND hWnd) { RunDialog(hWnd, "PROG_INFO", PROGINFODLGPROC); }

void IDM_filetype(HWND hWnd) {
    if (RunDialog(hWnd, "DIALOG_SELFILE", FILETYPEDLGPROC) == -1)
        ShowStop(hWnd, "Diolog Box not created ", "Error Message");
}

BOOL FILETYPEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (wMessage != WM_COMMAND || wParam != IDD_OK) return FALSE;
    static const struct {
        int id;
        int16_t kind;
    } kKinds[] = {{IDD_ISOLN, DATA_ISOLN}, {IDD_VSOLN, DATA_VSOLN}, {IDD_ZSOLN, DATA_ZSOLN}};
    data_type = DATA_NONE;
    for (const auto& k : kKinds) {
        if (IsDlgButtonChecked(hDlg, k.id)) {
            data_type = k.kind;
            break;
        }
    }
    EndDialog(hDlg, 1);
    return TRUE;
}
