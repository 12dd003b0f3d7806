// The main window: start-up, the window procedure with its command table, painting, shutdown,
// the About box and the file-type dialog.
#include "ZAVRIK.h"

#include <cstdio>
#include <cstring>

#include "ZVDRAWI.h"
#include "ZVDRAWV.h"
#include "ZVDRAWZ.h"
#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "ZVREADV.h"

static const char kMetaFileLeaf[] = "zavrik.met";

typedef void (*CommandFn)(HWND);

// The plot commands of each family, indexed by data_type (0 no file, 1 ISOLN, 2 VSOLN, 3 ZSOLN).
static const CommandFn kAddByKind[4] = {nullptr, i_IDM_Add, IDM_Add, z_IDM_Add};
static const CommandFn kDeleteByKind[4] = {nullptr, i_IDM_Delete, IDM_Delete, z_IDM_Delete};
static const CommandFn kRedrawByKind[4] = {nullptr, i_IDM_Redraw, IDM_Redraw, z_IDM_Redraw};

static void RunByKind(const CommandFn* byKind, HWND hWnd) {
    if (data_type < 0 || data_type > 3) return;
    CommandFn fn = byKind[data_type];
    if (fn) fn(hWnd);
}

static void ShowStop(HWND hWnd, const char* text, const char* caption) {
    MessageBox(hWnd, text, caption, MB_OK | MB_ICONSTOP);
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
    if (ChartIsFull()) return;
    RunByKind(kAddByKind, hWnd);
}

static void OnExport(HWND hWnd) { IDM_Export(hWnd); }

static void OnExit(HWND hWnd) { WM_Destroy(hWnd); }

static void OnAdd(HWND hWnd) {
    if (ChartIsFull()) {
        ShowStop(hWnd, "Sorry! Cannot add more than 4 plots", "WARNING");
        return;
    }
    RunByKind(kAddByKind, hWnd);
}

static void OnDelete(HWND hWnd) { RunByKind(kDeleteByKind, hWnd); }

static void OnRedraw(HWND hWnd) { RunByKind(kRedrawByKind, hWnd); }

static void OnCoordinate(HWND hWnd) {
    switch (data_type) {
        case 1: i_IDM_Coordinate(hWnd); break;
        case 2: IDM_Coordinate(hWnd); break;
        case 3: ShowStop(hWnd, "Sorry! Resizing of plot not allowed for ZSOLN", "INFORMATION"); break;
        default: break;
    }
}

static const struct {
    UINT id;
    CommandFn handler;
} kCommands[] = {
    {IDM_OPEN, OnOpen},     {IDM_EXPORT, OnExport}, {IDM_EXIT, OnExit},
    {IDM_ADD, OnAdd},       {IDM_DELETE, OnDelete}, {IDM_REDRAW, OnRedraw},
    {IDM_COORDINATE, OnCoordinate},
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
    (void)hWnd;
    // The chart lives beside the start-up directory, by absolute path, so the file dialogs'
    // changes of directory never move it.
    char szDir[4096];
    if (!_getcwd(szDir, sizeof szDir)) std::snprintf(szDir, sizeof szDir, ".");
    size_t nDir = std::strlen(szDir);
    const char* sep = (nDir > 0 && szDir[nDir - 1] == '/') ? "" : "/";
    size_t nSize = nDir + std::strlen(sep) + sizeof kMetaFileLeaf;
    delete[] szMetaFileName;
    szMetaFileName = new char[nSize];
    std::snprintf(szMetaFileName, nSize, "%s%s%s", szDir, sep, kMetaFileLeaf);

    HDC hMetaDC = CreateMetaFile(szMetaFileName);
    HMETAFILE hmf = CloseMetaFile(hMetaDC);
    if (hmf) DeleteMetaFile(hmf);

    PlotColor = 0x00FF0000;
    CoordinateColor = 0x00FF0000;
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
    if (szMetaFileName) _unlink(szMetaFileName);  // already gone on the second run: no error
}

void ChartFileError(HWND hWnd, BOOL bWriting) {
    char szText[300];
    std::snprintf(szText, sizeof szText, "Could not %s the chart file %.200s", bWriting ? "write" : "read",
                  szMetaFileName ? szMetaFileName : "");
    ShowStop(hWnd, szText, "WARNING");
}

void IDM_ProgInfo(HWND hWnd) {
    FARPROC lpfnProgInfoDlgProc = MakeProcInstance(PROGINFODLGPROC, hInst);
    DialogBox(hInst, "PROG_INFO", hWnd, lpfnProgInfoDlgProc);
    FreeProcInstance(lpfnProgInfoDlgProc);
}

BOOL PROGINFODLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (wMessage == WM_COMMAND && wParam == 201) {
        EndDialog(hDlg, 1);
        return TRUE;
    }
    return FALSE;
}

void IDM_filetype(HWND hWnd) {
    FARPROC lpfnFileTypeDlgProc = MakeProcInstance(FILETYPEDLGPROC, hInst);
    int result = DialogBox(hInst, "DIALOG_SELFILE", hWnd, lpfnFileTypeDlgProc);
    FreeProcInstance(lpfnFileTypeDlgProc);
    if (result == -1) ShowStop(hWnd, "Diolog Box not created ", "Error Message");
}

BOOL FILETYPEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (wMessage != WM_COMMAND || wParam != 201) return FALSE;
    static const struct {
        int id;
        int16_t kind;
    } kKinds[] = {{501, 1}, {502, 2}, {503, 3}};
    data_type = 0;
    for (const auto& k : kKinds) {
        if (IsDlgButtonChecked(hDlg, k.id)) {
            data_type = k.kind;
            break;
        }
    }
    EndDialog(hDlg, 1);
    return TRUE;
}
