// Helpers the chart families share: dialogs and message boxes, list boxes read back, pens and
// text, the parts of the charts drawn alike, and the recording of a chart.
#include "ZVCOMMON.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ZVREADIZ.h"
#include "ZVRESID.h"

int RunDialog(HWND hWnd, LPCSTR szTemplate, DLGPROC DlgProc) {
    FARPROC lpfnDlgProc = MakeProcInstance(DlgProc, hInst);
    int iResult = DialogBox(hInst, szTemplate, hWnd, lpfnDlgProc);
    FreeProcInstance(lpfnDlgProc);
    return iResult;
}

void ShowStop(HWND hWnd, const char* szText, const char* szCaption) {
    MessageBox(hWnd, szText, szCaption, MB_OK | MB_ICONSTOP);
}

void ChartFileError(HWND hWnd, BOOL bWriting) {
    char szText[300];
    std::snprintf(szText, sizeof szText, "Could not %s the chart file %.200s", bWriting ? "write" : "read",
                  szMetaFileName ? szMetaFileName : "");
    ShowStop(hWnd, szText, "WARNING");
}

BOOL PROGINFODLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (wMessage == WM_COMMAND && wParam == IDD_OK) {
        EndDialog(hDlg, 1);
        return TRUE;
    }
    return FALSE;
}

void RunCoordinate(HWND hWnd, DLGPROC DlgProc, void (*Redraw)(HWND)) {
    float fOldMaxRealY = fMaxRealY;
    int16_t iOldCycles = iNumberOfCycles;
    COLORREF OldColor = CoordinateColor;
    RunDialog(hWnd, "DIALOG_COORDINATE", DlgProc);
    if (fMaxRealY != fOldMaxRealY || iNumberOfCycles != iOldCycles || CoordinateColor != OldColor)
        Redraw(hWnd);
}

bool GetSelectedLine(HWND hDlg, int iList, char* szLine, size_t iSize) {
    LRESULT iSel = SendDlgItemMessage(hDlg, iList, LB_GETCURSEL, 0, 0);
    if (iSel == LB_ERR) return false;
    LRESULT iLen = SendDlgItemMessage(hDlg, iList, LB_GETTEXTLEN, static_cast<WPARAM>(iSel), 0);
    if (iLen < 0 || iLen >= static_cast<LRESULT>(iSize)) return false;
    SendDlgItemMessage(hDlg, iList, LB_GETTEXT, static_cast<WPARAM>(iSel),
                       reinterpret_cast<LPARAM>(szLine));
    return true;
}

BOOL CancelOrColor(HWND hDlg, WPARAM wParam, int iCancelResult, COLORREF* Color,
                   COLORREF (*Choose)(HWND, COLORREF)) {
    switch (wParam) {
        case IDD_CANCEL:
            EndDialog(hDlg, iCancelResult);
            return TRUE;
        case IDD_COLOR:
            *Color = Choose(hDlg, *Color);
            return TRUE;
        default:
            return FALSE;
    }
}

void AddCycleLines(HWND hDlg) {
    char szLine[16];
    for (int i = 1; i <= 4; i++) {
        std::snprintf(szLine, sizeof(szLine), "%i", i);
        SendDlgItemMessage(hDlg, IDD_CYCLES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szLine));
    }
}

void ReadCycleLine(HWND hDlg) {
    char szLine[16];
    int16_t i;
    if (GetSelectedLine(hDlg, IDD_CYCLES, szLine, sizeof(szLine)) &&
        std::sscanf(szLine, "%hd", &i) == 1)
        iNumberOfCycles = i;
}

void GetWindowFontMetrics(HWND hWnd, int16_t* Height, int16_t* AveCharWidth) {
    TEXTMETRIC tm;
    std::memset(&tm, 0, sizeof(tm));
    HDC hDC = GetDC(hWnd);
    if (hDC) {
        GetTextMetrics(hDC, &tm);
        ReleaseDC(hWnd, hDC);
    }
    *Height = static_cast<int16_t>(tm.tmHeight);
    *AveCharWidth = static_cast<int16_t>(tm.tmAveCharWidth);
}

HPEN MakePen(UINT Style, COLORREF Color) {
    LOGPEN lp;
    lp.lopnStyle = Style;
    lp.lopnWidth.x = 1;
    lp.lopnWidth.y = 0;
    lp.lopnColor = Color;
    return CreatePenIndirect(&lp);
}

void PutText(HDC hDC, int16_t x, int16_t y, const char* szText) {
    TextOut(hDC, x, y, szText, static_cast<int>(std::strlen(szText)));
}

COLORREF DefaultPlotColor(int16_t iPlots, COLORREF Current) {
    switch (iPlots) {
        case 0: return 0x000000FF;
        case 1: return 0x00000000;
        case 2: return 0x00FF00FF;
        case 3: return 0x0000FF00;
        default: return Current;
    }
}

void FormatPercent(char* szOut, size_t iSize, float fPercent) {
    if (std::isnan(fPercent))
        std::snprintf(szOut, iSize, "undef");
    else
        std::snprintf(szOut, iSize, "%4.1f%%", fPercent);
}

void PutDescription(HDC hDC) {
    SetTextAlign(hDC, TA_LEFT | TA_TOP);
    size_t iDescLen = std::strlen(szDataFileDesc);
    while (iDescLen > 0 &&
           (szDataFileDesc[iDescLen - 1] == '\n' || szDataFileDesc[iDescLen - 1] == '\r'))
        iDescLen--;
    TextOut(hDC, 0, 0, szDataFileDesc, static_cast<int>(iDescLen));
}

void PutVerticalTitle(HDC hDC, int16_t iTitleY, int16_t iHeight, int16_t iAveWidth,
                      const char* szTitle) {
    SetTextAlign(hDC, TA_CENTER | TA_TOP);
    int16_t iTitleX = static_cast<int16_t>(2 * iAveWidth);
    for (int k = 0; szTitle[k]; k++) {
        TextOut(hDC, iTitleX, iTitleY, &szTitle[k], 1);
        iTitleY = static_cast<int16_t>(iTitleY + iHeight);
    }
}

// In divisions of half a cycle; the positions accumulate in single precision.
void PutAngleScale(HDC hDC) {
    char szText[32];
    int16_t n = static_cast<int16_t>(2 * iNumberOfCycles);
    float fScreenStep = static_cast<float>(470.0 / n);
    float fScreenX = 70.0f;
    int16_t iAngle = 0;
    for (int16_t k = 0; k <= n; k++) {
        std::snprintf(szText, sizeof(szText), "%i%c", iAngle, 0xB0);
        PutText(hDC, TruncCoord(fScreenX), 322, szText);
        if (k != 0 && k != n) {
            MoveTo(hDC, TruncCoord(fScreenX), 318);
            LineTo(hDC, TruncCoord(fScreenX), 322);
        }
        fScreenX = fScreenX + fScreenStep;
        iAngle = static_cast<int16_t>(iAngle + 180);
    }
}

void BeginChart(HDC hDC, ChartPens* Pens) {
    Pens->hWhite = MakePen(PS_SOLID, 0x00FFFFFF);
    Pens->hAxis = MakePen(PS_SOLID, CoordinateColor);
    Pens->hDot = MakePen(PS_DOT, CoordinateColor);
    Pens->hOld = SelectObject(hDC, Pens->hWhite);
    Rectangle(hDC, 0, 0, 560, 440);
    SelectObject(hDC, Pens->hAxis);
}

void EndChart(HDC hDC, ChartPens* Pens) {
    SelectObject(hDC, Pens->hOld);
    DeleteObject(Pens->hWhite);
    DeleteObject(Pens->hAxis);
    DeleteObject(Pens->hDot);
}

void BeginWaveformChart(HWND hWnd, HDC hDC, ChartPens* Pens, int16_t* Height,
                        int16_t* AveCharWidth) {
    BeginChart(hDC, Pens);
    Rectangle(hDC, 70, 30, 540, 320);
    GetWindowFontMetrics(hWnd, Height, AveCharWidth);
    SetTextColor(hDC, CoordinateColor);
    SetTextAlign(hDC, TA_RIGHT | TA_TOP);
}

void EndWaveformChart(HDC hDC, ChartPens* Pens, int16_t iHeight, int16_t iAveWidth,
                      int16_t iTitleY, const char* szTitle, const char* szScaleFactor) {
    PutDescription(hDC);
    PutVerticalTitle(hDC, iTitleY, iHeight, iAveWidth, szTitle);
    PutAngleScale(hDC);

    int16_t iCaptionY = static_cast<int16_t>(322 + iHeight);
    PutText(hDC, 90, iCaptionY, szScaleFactor);
    PutText(hDC, 305, iCaptionY, "Angle");

    SelectObject(hDC, Pens->hDot);
    MoveTo(hDC, 70, 175);
    LineTo(hDC, 540, 175);
    EndChart(hDC, Pens);
}

// The screen y of a value; the bottom is held at 319, the frame's last row, and a value that is
// not a number at the top.
static float ScreenY(float fValue, float fVFactor) {
    float fY = 175.0f - fValue * fVFactor;
    if (!(fY >= 30.0f)) return 30.0f;
    if (fY > 320.0f) return 319.0f;
    return fY;
}

void WaveGrid(int16_t iX[WAVE_POINTS], float fAngle[WAVE_POINTS]) {
    float fHFactor = static_cast<float>((360 * iNumberOfCycles) / 470.0);
    iX[0] = 70;
    fAngle[0] = 0.0f;
    int k = 1;
    for (float fScreenX = 71.0f; fScreenX < 540.0f && k < WAVE_POINTS; fScreenX = fScreenX + 2.0f, k++) {
        iX[k] = TruncCoord(fScreenX);
        fAngle[k] = (fScreenX - 70.0f) * fHFactor;
    }
}

void WaveValues(HarmRecStructure* HarmList, float (*Compute)(HarmRecStructure*, float),
                float fValue[WAVE_POINTS]) {
    int16_t iX[WAVE_POINTS];
    float fAngle[WAVE_POINTS];
    WaveGrid(iX, fAngle);
    for (int k = 0; k < WAVE_POINTS; k++) fValue[k] = Compute(HarmList, fAngle[k]);
}

void DrawWaveform(HDC hDC, HarmRecStructure* HarmList, COLORREF Color,
                  float (*Compute)(HarmRecStructure*, float)) {
    float fVFactor = static_cast<float>(290.0 / (2 * fMaxRealY));
    int16_t iX[WAVE_POINTS];
    float fAngle[WAVE_POINTS];
    float fValue[WAVE_POINTS];
    WaveGrid(iX, fAngle);
    WaveValues(HarmList, Compute, fValue);

    HPEN hPlotPen = MakePen(PS_SOLID, Color);
    HGDIOBJ hOldPen = SelectObject(hDC, hPlotPen);
    MoveTo(hDC, iX[0], TruncCoord(ScreenY(fValue[0], fVFactor)));
    for (int k = 1; k < WAVE_POINTS; k++) LineTo(hDC, iX[k], TruncCoord(ScreenY(fValue[k], fVFactor)));
    SelectObject(hDC, hOldPen);
    DeleteObject(hPlotPen);
}

bool FinishChart(HWND hWnd, HDC hMemDC) {
    HMETAFILE hmf = CloseMetaFile(hMemDC);
    if (hmf) DeleteMetaFile(hmf);
    InvalidateRect(hWnd, nullptr, TRUE);
    UpdateWindow(hWnd);
    if (hmf == nullptr) ChartFileError(hWnd, TRUE);
    return hmf != nullptr;
}

void RecordBranchChart(HWND hWnd, void (*lpfnDrawCoordinate)(HWND, HDC),
                       void (*lpfnDrawPlot)(HWND, HDC, I_RecStructure*)) {
    iNumberOfPlotsAdded = 0;
    HDC hMemDC = CreateMetaFile(szMetaFileName);
    if (hMemDC == nullptr) {
        for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) iNumberOfPlotsAdded++;
        ChartFileError(hWnd, TRUE);
        return;
    }
    if (i_DeletePlotList) {
        lpfnDrawCoordinate(hWnd, hMemDC);
        if (lpfnDrawPlot)
            for (I_RecStructure* p = i_DeletePlotList; p; p = p->next) lpfnDrawPlot(hWnd, hMemDC, p);
    }
    FinishChart(hWnd, hMemDC);
}

bool PickBranchPlot(HWND hWnd, void (*Select)(HWND), I_RecStructure** From) {
    i_SelectedPlot = *From;
    Select(hWnd);
    if (i_SelectedPlot == nullptr) return false;
    i_PullPlotRec(&i_SelectedPlot, From);
    return i_SelectedPlot != nullptr;
}

void DeleteBranchPlot(HWND hWnd, void (*Select)(HWND), void (*Redraw)(HWND)) {
    if (!PickBranchPlot(hWnd, Select, &i_DeletePlotList)) return;
    i_SelectedPlot->HarmList = i_DestroyHarmList(i_SelectedPlot->HarmList);
    isl_buslist = i_InsertPlotList(isl_buslist, i_SelectedPlot);
    i_SelectedPlot = nullptr;

    Redraw(hWnd);
}
