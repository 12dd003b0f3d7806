// Branch current plots: the Plot commands with the automatic scale and magnification, the branch
// selection and coordinate dialogs, and the drawing of the branch waveform chart.
#include "ZVDRAWI.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZAVRIK.h"
#include "ZVDRAWV.h"
#include "ZVREADIZ.h"

// Dialog controls of "DIALOG_i_SELBUS" and "DIALOG_COORDINATE".
#define IDD_OK 201
#define IDD_CANCEL 202
#define IDD_COLOR 302
#define IDD_BRANCHLIST 303
#define IDD_MAGNIFY 400
#define IDD_CYCLES 401

// A selection line is "%5d %-12s%5d %-12s" and, for parallel circuits, " ckt %d": three numbers
// of up to six characters, two names of up to 13, the blanks and the terminator.
#define SELLINE_SIZE 64
#define ENTRY_SIZE 16

// The default colour of the next plot, by the number of plots on the chart.
static COLORREF DefaultPlotColor(int16_t iPlots, COLORREF Current) {
    switch (iPlots) {
        case 0: return 0x000000FF;
        case 1: return 0x00000000;
        case 2: return 0x00FF00FF;
        case 3: return 0x0000FF00;
        default: return Current;
    }
}

void i_IDM_Add(HWND hWnd) {
    i_SelectedPlot = isl_buslist;
    i_SelectPlot(hWnd);
    if (i_SelectedPlot == nullptr) return;

    i_PullPlotRec(&i_SelectedPlot, &isl_buslist);
    if (i_SelectedPlot == nullptr) return;

    i_SelectedPlot->Color = PlotColor;
    i_DeletePlotList = i_InsertPlotList(i_DeletePlotList, i_SelectedPlot);
    i_SelectedPlot->HarmList = i_ReadHarmList(i_SelectedPlot);
    i_SelectedPlot->vmax = computeplot(i_SelectedPlot->HarmList, hWnd);

    i_IDM_Redraw(hWnd);
    i_SelectedPlot = nullptr;
}

void i_IDM_Delete(HWND hWnd) {
    i_SelectedPlot = i_DeletePlotList;
    i_SelectPlot(hWnd);
    if (i_SelectedPlot == nullptr) return;

    i_PullPlotRec(&i_SelectedPlot, &i_DeletePlotList);
    if (i_SelectedPlot == nullptr) return;

    i_SelectedPlot->HarmList = i_DestroyHarmList(i_SelectedPlot->HarmList);
    isl_buslist = i_InsertPlotList(isl_buslist, i_SelectedPlot);
    i_SelectedPlot = nullptr;

    i_IDM_Redraw(hWnd);
}

void i_IDM_Redraw(HWND hWnd) {
    HDC hMemDC = CreateMetaFile(szMetaFileName);

    iNumberOfPlotsAdded = 0;
    fvmax = MAXSEARCH_START;
    for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) {
        if (p->vmax > fvmax) fvmax = p->vmax;
        fMaxRealY = fvmax * 1.25f / y_magnification;
    }

    if (hMemDC == nullptr) {
        // Nothing can be recorded and the old chart stays; the count still follows the list, so
        // the four-plot limit holds.
        for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) iNumberOfPlotsAdded++;
        ChartFileError(hWnd, TRUE);
        return;
    }

    if (i_DeletePlotList) {
        i_DrawCoordinate(hWnd, hMemDC);
        for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) i_DrawPlot(hWnd, hMemDC, p);
    }

    HMETAFILE hmf = CloseMetaFile(hMemDC);
    if (hmf) DeleteMetaFile(hmf);
    InvalidateRect(hWnd, nullptr, TRUE);
    UpdateWindow(hWnd);
    if (hmf == nullptr) ChartFileError(hWnd, TRUE);  // the chart before this one stays
}

void i_IDM_Coordinate(HWND hWnd) {
    float fOldMaxRealY = fMaxRealY;
    int16_t iOldCycles = iNumberOfCycles;
    COLORREF OldColor = CoordinateColor;

    FARPROC lpfnCoordinateDlgProc = MakeProcInstance(I_COORDINATEDLGPROC, hInst);
    DialogBox(hInst, "DIALOG_COORDINATE", hWnd, lpfnCoordinateDlgProc);
    FreeProcInstance(lpfnCoordinateDlgProc);

    if (fMaxRealY != fOldMaxRealY || iNumberOfCycles != iOldCycles || CoordinateColor != OldColor)
        i_IDM_Redraw(hWnd);
}

void i_SelectPlot(HWND hWnd) {
    FARPROC lpfnSelectPlotDlgProc = MakeProcInstance(I_SELECTPLOTDLGPROC, hInst);
    int iResult = DialogBox(hInst, "DIALOG_i_SELBUS", hWnd, lpfnSelectPlotDlgProc);
    FreeProcInstance(lpfnSelectPlotDlgProc);
    // Without its template the dialog never ran, and the slot still holds the list head, which
    // the command would take for a key and free.
    if (iResult == -1) i_SelectedPlot = nullptr;
}

// The text of the selected entry of a list of the dialog, or false when none is selected.
static bool GetSelectedEntry(HWND hDlg, int iList, char* szEntry, size_t iSize) {
    LRESULT iSel = SendDlgItemMessage(hDlg, iList, LB_GETCURSEL, 0, 0);
    if (iSel == LB_ERR) return false;
    LRESULT iLen = SendDlgItemMessage(hDlg, iList, LB_GETTEXTLEN, static_cast<WPARAM>(iSel), 0);
    if (iLen < 0 || iLen >= static_cast<LRESULT>(iSize)) return false;
    SendDlgItemMessage(hDlg, iList, LB_GETTEXT, static_cast<WPARAM>(iSel),
                       reinterpret_cast<LPARAM>(szEntry));
    return true;
}

BOOL I_COORDINATEDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    static const char* const szMagnify[] = {"0.5X", "  1X", "  2X", "  4X", "  5X", " 10X"};
    char szEntry[ENTRY_SIZE];

    switch (wMessage) {
        case WM_INITDIALOG:
            for (const char* s : szMagnify)
                SendDlgItemMessage(hDlg, IDD_MAGNIFY, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            for (int i = 1; i <= 4; i++) {
                std::snprintf(szEntry, sizeof(szEntry), "%i", i);
                SendDlgItemMessage(hDlg, IDD_CYCLES, LB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(szEntry));
            }
            return TRUE;
        case WM_COMMAND:
            switch (wParam) {
                case IDD_OK: {
                    float fOldMagnification = y_magnification;
                    int16_t iOldCycles = iNumberOfCycles;
                    if (GetSelectedEntry(hDlg, IDD_MAGNIFY, szEntry, sizeof(szEntry))) {
                        float f;
                        if (std::sscanf(szEntry, "%f", &f) == 1) y_magnification = f;
                    }
                    if (GetSelectedEntry(hDlg, IDD_CYCLES, szEntry, sizeof(szEntry))) {
                        int16_t i;
                        if (std::sscanf(szEntry, "%hd", &i) == 1) iNumberOfCycles = i;
                    }
                    EndDialog(hDlg, 1);
                    // Recomputes fMaxRealY for the new magnification, so that the command finds
                    // it changed and redraws for the main window.
                    if (y_magnification != fOldMagnification || iNumberOfCycles != iOldCycles)
                        i_IDM_Redraw(hDlg);
                    return TRUE;
                }
                case IDD_CANCEL:
                    EndDialog(hDlg, 1);
                    return TRUE;
                case IDD_COLOR:
                    CoordinateColor = i_SelectColor(hDlg, CoordinateColor);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

// The selection line of a branch; a branch with a parallel circuit names its circuit, so the
// lines of the circuits differ.
void i_FormatBranchLine(const I_RecStructure* Plot, char* szLine, size_t iSize) {
    if (Plot->bParallel)
        std::snprintf(szLine, iSize, "%5d %-12s%5d %-12s ckt %d", Plot->from_BusNo, Plot->from_BusName,
                      Plot->to_BusNo, Plot->to_BusName, Plot->Circuit);
    else
        std::snprintf(szLine, iSize, "%5d %-12s%5d %-12s", Plot->from_BusNo, Plot->from_BusName,
                      Plot->to_BusNo, Plot->to_BusName);
}

// Each line keeps the address of its own record as its item data, and the key is made from that
// record: the line's text, whose columns move with wide numbers and long names, is never parsed.
BOOL I_SELECTPLOTDLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    (void)lParam;

    switch (wMessage) {
        case WM_INITDIALOG: {
            PlotColor = DefaultPlotColor(iNumberOfPlotsAdded, PlotColor);
            I_RecStructure* List = i_SelectedPlot;
            i_SelectedPlot = nullptr;
            char szLine[SELLINE_SIZE];
            for (I_RecStructure* p = List; p; p = p->next) {
                i_FormatBranchLine(p, szLine, sizeof(szLine));
                LRESULT iIndex = SendDlgItemMessage(hDlg, IDD_BRANCHLIST, LB_ADDSTRING, 0,
                                                    reinterpret_cast<LPARAM>(szLine));
                if (iIndex >= 0)
                    SendDlgItemMessage(hDlg, IDD_BRANCHLIST, LB_SETITEMDATA,
                                       static_cast<WPARAM>(iIndex), reinterpret_cast<LPARAM>(p));
            }
            return TRUE;
        }
        case WM_COMMAND:
            switch (wParam) {
                case IDD_OK: {
                    i_SelectedPlot = nullptr;
                    LRESULT iSel = SendDlgItemMessage(hDlg, IDD_BRANCHLIST, LB_GETCURSEL, 0, 0);
                    if (iSel != LB_ERR) {
                        LRESULT iData = SendDlgItemMessage(hDlg, IDD_BRANCHLIST, LB_GETITEMDATA,
                                                           static_cast<WPARAM>(iSel), 0);
                        const I_RecStructure* Rec = reinterpret_cast<const I_RecStructure*>(iData);
                        if (iData != LB_ERR && Rec != nullptr) {
                            I_RecStructure* Key =
                                static_cast<I_RecStructure*>(std::calloc(1, sizeof(I_RecStructure)));
                            if (Key) {
                                Key->from_BusNo = Rec->from_BusNo;
                                Key->to_BusNo = Rec->to_BusNo;
                                Key->Circuit = Rec->Circuit;
                                Key->bParallel = Rec->bParallel;
                                std::memcpy(Key->from_BusName, Rec->from_BusName,
                                            sizeof(Key->from_BusName));
                                std::memcpy(Key->to_BusName, Rec->to_BusName,
                                            sizeof(Key->to_BusName));
                                i_SelectedPlot = Key;
                            }
                        }
                    }
                    EndDialog(hDlg, 1);
                    return TRUE;
                }
                case IDD_CANCEL:
                    EndDialog(hDlg, 1);
                    return TRUE;
                case IDD_COLOR:
                    PlotColor = i_SelectColor(hDlg, PlotColor);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

COLORREF i_SelectColor(HWND hWnd, COLORREF PreviousColor) { return SelectColor(hWnd, PreviousColor); }

// The power of ten that brings the top value into [1, 10). A top value that is not finite or not
// positive has none (the search would never end): the axis then goes unscaled.
static int16_t FindDigitCount(float fTop) {
    int16_t DigitCount = 0;
    if (!std::isfinite(fTop) || fTop <= 0.0f) return 0;
    float fCopy = fTop;
    if (fCopy < 1.0f) {
        while (fCopy < 1.0f) {
            fCopy = fCopy * 10.0f;
            DigitCount++;
        }
    } else {
        while (fCopy >= 10.0f) {
            fCopy = fCopy / 10.0f;
            DigitCount--;
        }
    }
    return DigitCount;
}

void i_DrawCoordinate(HWND hWnd, HDC hMemDC) {
    char szText[64];

    HPEN hWhitePen = MakePen(PS_SOLID, 0x00FFFFFF);
    HPEN hAxisPen = MakePen(PS_SOLID, CoordinateColor);
    HPEN hZeroPen = MakePen(PS_DOT, CoordinateColor);

    HGDIOBJ hOldPen = SelectObject(hMemDC, hWhitePen);
    Rectangle(hMemDC, 0, 0, 560, 440);
    SelectObject(hMemDC, hAxisPen);
    Rectangle(hMemDC, 70, 30, 540, 320);

    int16_t iHeight, iAveWidth;
    GetWindowFontMetrics(hWnd, &iHeight, &iAveWidth);
    SetTextColor(hMemDC, CoordinateColor);

    // Nine labels scaled into [1, 10) by a power of ten that the scale-factor caption states.
    SetTextAlign(hMemDC, TA_RIGHT | TA_TOP);
    float fTop = fMaxRealY;
    float fStep = 2 * fTop / 8;
    int16_t DigitCount = FindDigitCount(fTop);
    double fScale = std::pow(10.0, DigitCount);
    int16_t iLabelX = static_cast<int16_t>(70 - iAveWidth);
    float fHalfHeight = static_cast<float>(iHeight / 2.0);
    float fScreenY = 30.0f;
    float fValue = fTop;
    for (int k = 0; k <= 8; k++) {
        std::snprintf(szText, sizeof(szText), "%.2f", fValue * fScale);
        PutText(hMemDC, iLabelX, TruncCoord(fScreenY - fHalfHeight), szText);
        MoveTo(hMemDC, 68, TruncCoord(fScreenY));
        LineTo(hMemDC, 72, TruncCoord(fScreenY));
        fScreenY = fScreenY + 36.25f;
        fValue = fValue - fStep;
    }

    // The description without the line end the reader keeps.
    SetTextAlign(hMemDC, TA_LEFT | TA_TOP);
    size_t iDescLen = std::strlen(szDataFileDesc);
    while (iDescLen > 0 &&
           (szDataFileDesc[iDescLen - 1] == '\n' || szDataFileDesc[iDescLen - 1] == '\r'))
        iDescLen--;
    TextOut(hMemDC, 0, 0, szDataFileDesc, static_cast<int>(iDescLen));

    SetTextAlign(hMemDC, TA_CENTER | TA_TOP);
    static const char szTitle[] = "CURRENT AMPLITUDE";
    int16_t iTitleX = static_cast<int16_t>(2 * iAveWidth);
    int16_t iTitleY = static_cast<int16_t>(175 - 8 * iHeight);
    for (int k = 0; szTitle[k]; k++) {
        TextOut(hMemDC, iTitleX, iTitleY, &szTitle[k], 1);
        iTitleY = static_cast<int16_t>(iTitleY + iHeight);
    }

    // Horizontal scale, in divisions of half a cycle.
    int16_t n = static_cast<int16_t>(2 * iNumberOfCycles);
    float fScreenStep = static_cast<float>(470.0 / n);
    float fScreenX = 70.0f;
    for (int16_t k = 0; k <= n; k++) {
        std::snprintf(szText, sizeof(szText), "%i%c", 180 * k, 0xB0);
        PutText(hMemDC, TruncCoord(fScreenX), 322, szText);
        if (k != 0 && k != n) {
            MoveTo(hMemDC, TruncCoord(fScreenX), 318);
            LineTo(hMemDC, TruncCoord(fScreenX), 322);
        }
        fScreenX = fScreenX + fScreenStep;
    }

    int16_t iCaptionY = static_cast<int16_t>(322 + iHeight);
    std::snprintf(szText, sizeof(szText), "Scale Factor = E%+03d", -DigitCount);
    PutText(hMemDC, 90, iCaptionY, szText);
    PutText(hMemDC, 305, iCaptionY, "Angle");

    SelectObject(hMemDC, hZeroPen);
    MoveTo(hMemDC, 70, 175);
    LineTo(hMemDC, 540, 175);

    SelectObject(hMemDC, hOldPen);
    DeleteObject(hWhitePen);
    DeleteObject(hAxisPen);
    DeleteObject(hZeroPen);
}

// The screen y of a value, held in the frame; the bottom is held at 319, the frame's last row.
// A value that is not a number is held at the top.
static float ScreenY(float fValue, float fVFactor) {
    float fY = 175.0f - fValue * fVFactor;
    if (!(fY >= 30.0f)) return 30.0f;
    if (fY > 320.0f) return 319.0f;
    return fY;
}

// A percentage of the fundamental, or "undef" when the fundamental gives none.
static void FormatPercent(char* szOut, size_t iSize, float fPercent) {
    if (std::isnan(fPercent))
        std::snprintf(szOut, iSize, "undef");
    else
        std::snprintf(szOut, iSize, "%4.1f%%", fPercent);
}

void i_DrawPlot(HWND hWnd, HDC hMemDC, I_RecStructure* Plot) {
    float fTHD;
    int16_t iMaxHarm;
    float fMaxIMag;
    CalculateTHD(hWnd, Plot->HarmList, &fTHD, &iMaxHarm, &fMaxIMag);

    float fVFactor = static_cast<float>(290.0 / (fMaxRealY * 2));
    float fHFactor = static_cast<float>((360 * iNumberOfCycles) / 470.0);

    HPEN hPlotPen = MakePen(PS_SOLID, Plot->Color);
    HGDIOBJ hOldPen = SelectObject(hMemDC, hPlotPen);

    MoveTo(hMemDC, 70, TruncCoord(ScreenY(i_ComputeY(Plot->HarmList, 0.0f), fVFactor)));
    for (float fScreenX = 71.0f; fScreenX < 540.0f; fScreenX = fScreenX + 2.0f) {
        float fAngle = (fScreenX - 70.0f) * fHFactor;
        float fScreenY = ScreenY(i_ComputeY(Plot->HarmList, fAngle), fVFactor);
        LineTo(hMemDC, TruncCoord(fScreenX), TruncCoord(fScreenY));
    }

    SelectObject(hMemDC, hOldPen);
    DeleteObject(hPlotPen);

    int16_t iHeight, iAveWidth;
    GetWindowFontMetrics(hWnd, &iHeight, &iAveWidth);
    iNumberOfPlotsAdded++;

    // Room for two percentages of any float, two 13-character names and a circuit.
    char szTHD[64], szMax[64], szCircuit[16] = "", szLabel[200];
    FormatPercent(szTHD, sizeof(szTHD), fTHD);
    FormatPercent(szMax, sizeof(szMax), fMaxIMag);
    if (Plot->bParallel) std::snprintf(szCircuit, sizeof(szCircuit), " ckt %d", Plot->Circuit);
    std::snprintf(szLabel, sizeof(szLabel), "%5i %s -> %5i %s%s, THD = %s, I(%d)=%s",
                  Plot->from_BusNo, Plot->from_BusName, Plot->to_BusNo, Plot->to_BusName, szCircuit,
                  szTHD, iMaxHarm, szMax);
    SetTextAlign(hMemDC, TA_LEFT | TA_TOP);
    SetTextColor(hMemDC, Plot->Color);
    PutText(hMemDC, 40, static_cast<int16_t>(360 + (iNumberOfPlotsAdded - 1) * iHeight), szLabel);
}

float computeplot(HarmRecStructure* HarmList, HWND hWnd) {
    (void)hWnd;
    float vmax = MAXSEARCH_START;
    for (int i = 0; i <= 470; i += 2) {
        int iAngle = i * 360 / 470;
        float y = std::fabs(i_ComputeY(HarmList, static_cast<float>(iAngle)));
        if (y > vmax) vmax = y;
    }
    return vmax;
}

// The same measure as the bus chart's: THD and the largest harmonic's share, NaN without a usable
// fundamental.
void CalculateTHD(HWND hWnd, HarmRecStructure* HarmList, float* THD, int16_t* MaxHarm,
                  float* MaxIMag) {
    CalculateTHDv(hWnd, HarmList, THD, MaxHarm, MaxIMag);
}

float i_ComputeY(HarmRecStructure* HarmList, float fWtDeg) {
    float fY = 0.0f;
    for (HarmRecStructure* p = HarmList; p; p = p->next) {
        float fRad = (p->fAngDeg + p->iOrder * fWtDeg) * 0.017453292f;
        fY = static_cast<float>(fY + p->fMag * std::sin(static_cast<double>(fRad)));
    }
    return static_cast<float>(fY * std::sqrt(2.0));
}
