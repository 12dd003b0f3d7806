// The Windows 3.1 services the program uses, as our own platform layer provides them: the only
// platform header that src/ includes. Names and meanings follow the API the program was written for.
#ifndef ZAVRIKON_WIN16_H
#define ZAVRIKON_WIN16_H

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Basic types

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD COLORREF;  // 0x00BBGGRR
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)((c) & 0xFF))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xFF))
#define LOWORD(l) ((WORD)((uintptr_t)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((uintptr_t)(l) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))
#define MAKELPARAM(lo, hi) ((LPARAM)(DWORD)MAKELONG(lo, hi))
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)((WORD)(i)))

// Handles: opaque pointers to the layer's own records, which live in its namespace (so that no
// other library's Window or Instance meets them). Every GDI object (pen, brush, bitmap) shares
// one handle type, as SelectObject and DeleteObject take any of them.
namespace plat {
namespace user {
struct Window;
struct WindowHandle;  // never defined: a handle's value names a slot and its generation
}
struct DeviceContext;
struct GdiObject;
struct MetaFileData;
struct Instance;
}  // namespace plat
struct IconData;
struct CursorData;
struct MenuData;
struct AccelTable;

typedef plat::user::WindowHandle* HWND;
typedef plat::DeviceContext* HDC;
typedef plat::GdiObject* HGDIOBJ;
typedef HGDIOBJ HPEN;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HFONT;
typedef plat::MetaFileData* HMETAFILE;
typedef plat::Instance* HINSTANCE;
typedef IconData* HICON;
typedef CursorData* HCURSOR;
typedef MenuData* HMENU;
typedef AccelTable* HACCEL;

// The window procedure's type. (The program's own window procedure is named WNDPROC, so the
// pointer type takes another name here.)
typedef LRESULT (*WNDPROCFN)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef DLGPROC FARPROC;

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// ---------------------------------------------------------------------------------------------
// Windows and messages (USER)

#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_KEYDOWN 0x0100
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112

#define IDOK 1
#define IDCANCEL 2

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_CAPTION 0x00C00000L
#define WS_VSCROLL 0x00200000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define DS_MODALFRAME 0x00000080L

// Control styles and notifications
#define SS_LEFT 0x0000L
#define SS_CENTER 0x0001L
#define SS_RIGHT 0x0002L
#define BS_PUSHBUTTON 0x0000L
#define BS_DEFPUSHBUTTON 0x0001L
#define BS_AUTORADIOBUTTON 0x0009L
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_USETABSTOPS 0x0080L
#define ES_LEFT 0x0000L
#define BN_CLICKED 0
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

#define MB_OK 0x0000
#define MB_YESNO 0x0004
#define MB_TYPEMASK 0x000F
#define MB_ICONSTOP 0x0010
#define MB_ICONHAND MB_ICONSTOP
#define MB_ICONQUESTION 0x0020
#define MB_ICONMASK 0x00F0

#define IDYES 6
#define IDNO 7

#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28

// List boxes
#define LB_ADDSTRING 0x0180
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_GETCURSEL 0x0188
#define LB_SETCURSEL 0x0186
#define LB_SETITEMDATA 0x019A
#define LB_GETITEMDATA 0x0199
#define LB_ERR (-1)
// Ours: wParam lines at once, from the array of LBLINE at lParam, as that many LB_ADDSTRING, each
// followed by LB_SETITEMDATA of its data at the index it got, would add them; the count added,
// or LB_ERR. Lines that come in the sorted list's own order into an empty list go in at once.
#define LB_ADDLINES 0x01F0
typedef struct LBLINE {
    LPCSTR text;
    LPARAM data;
} LBLINE;

// Buttons
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0
#define BST_CHECKED 1

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct WNDCLASS {
    UINT style;
    WNDPROCFN lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

BOOL RegisterClass(const WNDCLASS* wc);
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE inst, LPVOID param);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
void UpdateWindow(HWND hWnd);
void InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase);
BOOL DestroyWindow(HWND hWnd);
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* ps);
void EndPaint(HWND hWnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hdc);
BOOL GetClientRect(HWND hWnd, RECT* rect);
void SetWindowText(HWND hWnd, LPCSTR text);
BOOL GetMessage(MSG* msg, HWND hWnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
DWORD GetSysColor(int index);
HICON LoadIcon(HINSTANCE inst, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE inst, LPCSTR name);
HACCEL LoadAccelerators(HINSTANCE inst, LPCSTR name);
int TranslateAccelerator(HWND hWnd, HACCEL accel, const MSG* msg);

// Menus: the window's own copy of its menu resource, whose items the program checks and greys by
// command identifier. A greyed item sends no command.
#define MF_BYCOMMAND 0x0000
#define MF_ENABLED 0x0000
#define MF_UNCHECKED 0x0000
#define MF_GRAYED 0x0001
#define MF_CHECKED 0x0008
HMENU GetMenu(HWND hWnd);
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);   // the check it had, or (DWORD)-1: no such item
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable);  // the state it had, or -1: no such item

// Dialogs and controls
int DialogBox(HINSTANCE inst, LPCSTR templateName, HWND owner, DLGPROC proc);
void EndDialog(HWND hDlg, int result);
HWND GetDlgItem(HWND hDlg, int id);
LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam);
UINT IsDlgButtonChecked(HWND hDlg, int id);
void CheckDlgButton(HWND hDlg, int id, UINT check);
// An edit control's text: at most max - 1 characters and a terminator; the characters copied.
UINT GetDlgItemText(HWND hDlg, int id, LPSTR text, int max);
BOOL SetDlgItemText(HWND hDlg, int id, LPCSTR text);
// Moves the keyboard to a control of a dialog; returns the control that had it (null for what is
// no dialog's control).
HWND SetFocus(HWND hWnd);
FARPROC MakeProcInstance(DLGPROC proc, HINSTANCE inst);
void FreeProcInstance(FARPROC proc);
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---------------------------------------------------------------------------------------------
// Graphics (GDI)

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3

#define HS_DIAGCROSS 5  // a hatch of both diagonals

#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

#define TA_NOUPDATECP 0
#define TA_LEFT 0
#define TA_TOP 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_BOTTOM 8
#define TA_BASELINE 24

#define TRANSPARENT 1
#define OPAQUE 2

#define DIB_RGB_COLORS 0
#define BI_RGB 0L

// GetDeviceCaps: a window's pixels per inch are 96 times the scale it is drawn at.
#define LOGPIXELSX 88
#define LOGPIXELSY 90

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct TEXTMETRIC {
    int tmHeight;
    int tmAscent;
    int tmDescent;
    int tmInternalLeading;
    int tmExternalLeading;
    int tmAveCharWidth;
    int tmMaxCharWidth;
};

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

static_assert(sizeof(BITMAPFILEHEADER) == 14, "file header is 14 bytes on disk");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "information header is 40 bytes on disk");
static_assert(sizeof(RGBQUAD) == 4, "colour entries are 4 bytes on disk");

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
// Lines of `color` in the hatch's 8 x 8 pattern, anchored at the page's origin; the pixels between
// take the DC's background colour, or stay as they were in TRANSPARENT mode.
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HGDIOBJ GetStockObject(int object);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);  // fills left..right-1, top..bottom-1
DWORD MoveTo(HDC hdc, int x, int y);  // returns the previous position, x low and y high
BOOL LineTo(HDC hdc, int x, int y);
UINT SetTextAlign(HDC hdc, UINT align);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);
BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm);
// The width (low word) and height (high word) of `count` characters of `text` in logical units.
DWORD GetTextExtent(HDC hdc, LPCSTR text, int count);
int GetDeviceCaps(HDC hdc, int index);

HDC CreateMetaFile(LPCSTR path);  // null path: the recording is kept in memory
HMETAFILE CloseMetaFile(HDC hdc);
HMETAFILE GetMetaFile(LPCSTR path);
BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf);
HMETAFILE CopyMetaFile(HMETAFILE hmf, LPCSTR path);  // null path: a copy in memory
BOOL DeleteMetaFile(HMETAFILE hmf);                  // frees the handle; a file stays on disk

// Beyond the Windows services: PlayMetaFile of a recording made on a page of cx x cy logical
// units, into a window's DC, as large as the window holds it: at the largest whole number of the
// screen's pixels per unit that fits the client area (never fewer than the window is drawn at, at
// most 4), centred where the page leaves room. Pixels outside the page are left as they are. Into
// any other DC it plays as PlayMetaFile.
BOOL _playmetafilefit(HDC hdc, HMETAFILE hmf, int cx, int cy);

// Beyond the Windows services: the chart metafile at `path` as the bytes of a picture file.
// _PICTURE_PNG: the pixels a window shows at `scale` (1 to 4) in full 24-bit colour;
// _PICTURE_SVG: its records as SVG, every text a <text>, `scale` times the page's size. The bytes
// go to a buffer the caller frees with _freepicture; null (nothing to free) when the metafile
// cannot be read or the scale is not one of 1 to 4.
#define _PICTURE_PNG 1
#define _PICTURE_SVG 2
BYTE* _chartpicture(LPCSTR path, int format, int scale, DWORD* size);
void _freepicture(BYTE* bytes);

HDC CreateCompatibleDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
BOOL DeleteDC(HDC hdc);
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT scanLines, LPVOID bits,
              BITMAPINFO* info, UINT usage);

// ---------------------------------------------------------------------------------------------
// Common dialogs (COMMDLG)

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002  // the save dialog asks before a file that exists is chosen
#define OFN_HIDEREADONLY 0x00000004
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000

#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004

struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;  // pairs of description and pattern, each NUL-terminated, then a final NUL
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // 1-based; on success, the filter the user had chosen
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;  // added to a name typed without an extension: the chosen filter's own
                         // extension when its pattern is one plain "*.ext", else this one
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
};

struct CHOOSECOLOR {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
};

BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
DWORD CommDlgExtendedError(void);
BOOL ChooseColor(CHOOSECOLOR* cc);

// ---------------------------------------------------------------------------------------------
// Files: binary output (the exported bitmap), binary input, and the C runtime's directory services

typedef int HFILE;
#define HFILE_ERROR (-1)

// A file written through these appears whole at _lclose, or not at all (the output door,
// outfile.h: links followed, the replaced file's mode kept, a device or pipe written in place).
HFILE _lcreat(LPCSTR path, int attribute);  // creates or replaces, for writing
UINT _lwrite(HFILE file, const void* buffer, UINT count);  // bytes written; HFILE_ERROR (as UINT) on failure
HFILE _lclose(HFILE file);  // 0, or HFILE_ERROR when the data could not be written out
// Binary input, the bytes as on disk: a file opened with OF_READ (the only mode here) and read in
// blocks of the caller's size; _lclose closes it.
#define OF_READ 0x0000
HFILE _lopen(LPCSTR path, int mode);  // HFILE_ERROR, errno set, when it cannot be opened
UINT _lread(HFILE file, void* buffer, UINT count);  // bytes read, 0 at the end; HFILE_ERROR (as UINT) on failure
char* _getcwd(char* buffer, int size);
int _unlink(LPCSTR path);

// Beyond the Windows services: a file the running program keeps for itself. `preferred` is taken
// when its folder can be written, it is no link, and no other running process holds it (an
// advisory lock held until _releasefile or the process's end, a crash included). Otherwise the
// process gets a private file of its own, made new (never through a link) in the user's runtime
// directory, else the temporary directory. Its path goes to `buffer` (`size` characters); FALSE
// when no file could be had. A process holds one such file: a new claim gives up the one before.
BOOL _claimfile(LPCSTR preferred, char* buffer, int size);
// Removes the file _claimfile gave, when `path` is that file, and gives up its lock; any other
// path is left alone (it is no file of this process's).
void _releasefile(LPCSTR path);

// Beyond the Windows services: the program's text as UTF-8, for the files other programs read: a
// text that is valid UTF-8 beyond ASCII as it is, any other as Windows-1252 bytes. Writes at most
// `size` bytes, the terminator included, never splitting a character; returns the length written.
int _textutf8(LPCSTR text, LPSTR out, int size);

// ---------------------------------------------------------------------------------------------
// The C runtime's buffered text input, in text mode ("\r\n" reads as "\n")

struct TextFile;
typedef TextFile TFILE;

TFILE* tf_open(LPCSTR path);          // null when the file cannot be opened for reading
int tf_close(TFILE* f);
char* tf_gets(char* buffer, int size, TFILE* f);  // fgets' convention
int tf_scanf(TFILE* f, LPCSTR pattern, ...);      // %f %e %g (float*), %d %i (int16_t*), %*d, ','
int tf_eof(TFILE* f);                             // non-zero once a read has met the end of the file

#ifndef EOF
#define EOF (-1)
#endif

// Beyond the Windows services: the readers' own fast calls over the same stream.
#include "textscan.h"

#endif
