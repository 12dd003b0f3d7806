// Helpers the chart families share: dialogs, message boxes and list boxes, pens and text, the
// parts of the charts that the families draw alike, and the recording of a chart.
#ifndef ZVCOMMON_H
#define ZVCOMMON_H

#include <cstddef>

#include "ZVGLOBAL.h"

// Runs the dialog of the named template with the procedure; DialogBox's result (-1 without the
// template).
int RunDialog(HWND hWnd, LPCSTR szTemplate, DLGPROC DlgProc);

// The modal message box with only an OK button and the stop icon that every failure shows.
void ShowStop(HWND hWnd, const char* szText, const char* szCaption);

// Tells the user that the chart file could not be written (bWriting) or read back, so the chart
// on the screen is not the one the command meant to show.
void ChartFileError(HWND hWnd, BOOL bWriting);

// The procedure of the dialogs with only an OK button: the About box and the impedance family's
// data-error notice. OK, Escape and the close box end the dialog with 1.
BOOL PROGINFODLGPROC(HWND hDlg, UINT wMessage, WPARAM wParam, LPARAM lParam);

// The Coordinate command of a waveform family: its dialog, then the family's Redraw when the
// scale, the cycles or the axis colour changed.
void RunCoordinate(HWND hWnd, DLGPROC DlgProc, void (*Redraw)(HWND));

// The text of the selected line of a dialog's list box, or false when no line is selected or it
// does not fit iSize characters with its terminator.
bool GetSelectedLine(HWND hDlg, int iList, char* szLine, size_t iSize);

// ---- Selection lists kept between the showings of their dialog
//
// A family's selection dialog lists thousands of lines for a large study. Their text depends only
// on the records, which the commands move between the two lists of the family without changing
// them, so the lines, formatted and sorted once, are kept and handed to the list box in one go
// (LB_ADDLINES) at the next showing, checked first against every record of the list shown: a
// record whose line was not kept, or whose fields have changed since, has all the lines made
// afresh. The list box ends up with the same lines in the same order, with the same item data, as
// LB_ADDSTRING of each record's line in list order would give it.

#define SELLINE_MAX 64  // a selection line and its terminator
#define SELSIG_SIZE 36  // what a record's line is made of

typedef struct SelLineStructure {  // a kept line, in the list box's order
    const void* Rec;               // the record it was made from: looked up, never followed
    char Sig[SELSIG_SIZE];         // what its line was made of (the family's Sign)
    uint32_t iText;                // where its text stands in the kept texts
    bool bTie;                     // it sorts with the line before it
} SelLineType;

typedef struct SelRecStructure {  // a record of the list shown last, in the list's order
    const void* Rec;
    uint32_t iLine;               // its line
    char Sig[SELSIG_SIZE];
} SelRecType;

// The lines kept, sorted as the list box sorts them, and their texts; the records of the list
// shown last, in its order (a list shown next is mostly the same records in the same order), and
// room for the next; a table from a record's address to its line (index + 1, 0 for none); for
// each line, whether the list being shown has its record and where; the lines handed over.
typedef struct SelKeptStructure {
    SelLineStructure* Lines;
    size_t nLines;
    char* szTexts;
    SelRecStructure* Recs;
    SelRecStructure* NextRecs;
    size_t nRecs;
    uint32_t* Slots;
    size_t nSlots;
    uint64_t* Shown;
    uint32_t* ListPos;
    LBLINE* Out;
} SelKeptType;

typedef struct SelListStructure {
    // The family's: its line of a record, what that line is made of, the record after one in its
    // list, and whether a line's item data is its record.
    void (*Format)(const void* Rec, char* szLine, size_t iSize);
    void (*Sign)(const void* Rec, char Sig[SELSIG_SIZE]);
    const void* (*Next)(const void* Rec);
    bool bItemData;
    SelKeptStructure Kept;
} SelListType;

// Fills the dialog's list box iList with the line of every record of List, from the lines the
// family kept when they still describe the records, else from lines made afresh and kept for the
// next time; line by line when there is no memory for them.
void FillSelectionList(HWND hDlg, int iList, SelListStructure* Family, const void* List);

// The Cancel and "Color ..." buttons of the selection and coordinate dialogs: Cancel (Escape and
// the close box too) ends the dialog with iCancelResult, Color ... has the user choose *Color with
// Choose and gives the keyboard back to the list iList. FALSE for any other control.
BOOL CancelOrColor(HWND hDlg, WPARAM wParam, int iCancelResult, COLORREF* Color,
                   COLORREF (*Choose)(HWND, COLORREF), int iList);

// The coordinate dialog's Cycles list, 1 to 4; and the choice in it, kept in iNumberOfCycles.
void AddCycleLines(HWND hDlg);
void ReadCycleLine(HWND hDlg);

// The main window's font height and average character width, read just before use.
void GetWindowFontMetrics(HWND hWnd, int16_t* Height, int16_t* AveCharWidth);
// A pen of width 1.
HPEN MakePen(UINT Style, COLORREF Color);
// A whole string drawn at a point.
void PutText(HDC hDC, int16_t x, int16_t y, const char* szText);

// The default colour of the next plot, by the number of plots on the chart: red, black, magenta,
// green; with four plots the current colour stays.
COLORREF DefaultPlotColor(int16_t iPlots, COLORREF Current);

// A percentage of the fundamental ("%4.1f%"), or "undef" when the fundamental gives none (NaN).
void FormatPercent(char* szOut, size_t iSize, float fPercent);

// The file's description at the top left, without the line end the reader keeps.
void PutDescription(HDC hDC);

// A title down the left edge, one character a line, centred two average widths from the edge.
void PutVerticalTitle(HDC hDC, int16_t iTitleY, int16_t iHeight, int16_t iAveWidth,
                      const char* szTitle);

// The waveform charts' angle axis below the frame: a label every half cycle, ticks between.
void PutAngleScale(HDC hDC);

// ---- Labels that name their case
//
// While two cases are compared each plot's label names its case after the names from the file,
// in brackets ("   3-v DRIVE BUS [after], THD =  7.5%, V(5)= 6.2%"). Where the label would not fit
// the room it has, the names give way to the case's name: they are cut, the longer first, to five
// characters each, then the case's name to the characters that tell it from the other case's,
// then the names wholly, then the case's name to one character. The number, THD and the largest
// harmonic always stay.

// The pieces of a label, in order; a piece may be empty, szName2 and szJoin for a single name.
typedef struct CaseLabelStructure {
    const char* szLead;    // before the first name: the number (and the quantity's letter)
    const char* szName1;   // the names, as the file has them
    const char* szJoin;
    const char* szName2;
    const char* szMore;    // after the names: a circuit
    int16_t iCase;         // the case named
    const char* szTail;    // after the case: THD and the largest harmonic
} CaseLabelType;
// The room of a label under the waveform and spectrum charts of bus voltages (centred at 305) and
// of branch currents (from x = 40), and of a line of the impedance chart's legend (from 425).
#define VOLTAGE_LABEL_ROOM 506
#define CURRENT_LABEL_ROOM 518
#define LEGEND_LINE_ROOM 133
// The label as wide as iRoom units of the main window's font at most, as far as cutting allows.
void FitCaseLabel(HWND hWnd, const CaseLabelStructure* Parts, int16_t iRoom, char* szLabel, size_t iSize);

// The pens of a chart: white for the page, solid and dotted in the axis colour.
struct ChartPens {
    HPEN hWhite;
    HPEN hAxis;
    HPEN hDot;
    HGDIOBJ hOld;  // the pen they replaced
};
// Makes the pens and clears the page; the axis pen is left selected.
void BeginChart(HDC hDC, ChartPens* Pens);
// Selects the pen the chart found and deletes the chart's.
void EndChart(HDC hDC, ChartPens* Pens);

// A waveform chart's page, its frame, its axes' text colour and the right-aligned labels of its
// vertical scale, with the main window's font metrics for the labels.
void BeginWaveformChart(HWND hWnd, HDC hDC, ChartPens* Pens, int16_t* Height,
                        int16_t* AveCharWidth);
// The rest of a waveform chart's axes after its vertical scale: the description, the title down
// the left edge from iTitleY, the angle axis, the scale-factor and angle captions and the dotted
// zero line; then EndChart.
void EndWaveformChart(HDC hDC, ChartPens* Pens, int16_t iHeight, int16_t iAveWidth,
                      int16_t iTitleY, const char* szTitle, const char* szScaleFactor);

// The points of a waveform chart: the first at screen x 70, then 71 to 539 in steps of 2.
#define WAVE_POINTS 236
// Room for a waveform plot's label under the chart (two percentages of any float and two
// 13-character names).
#define WAVE_LABEL_SIZE 200
// The screen x of each point and the angle it stands for at iNumberOfCycles, in degrees.
void WaveGrid(int16_t iX[WAVE_POINTS], float fAngle[WAVE_POINTS]);
// Compute's value of the harmonic list at each point of the grid, before any scaling or holding.
void WaveValues(HarmRecStructure* HarmList, float (*Compute)(HarmRecStructure*, float),
                float fValue[WAVE_POINTS]);

// A waveform across the frame of the waveform charts, in a pen of its own: the WaveValues scaled
// to fMaxRealY and held in the frame.
void DrawWaveform(HDC hDC, HarmRecStructure* HarmList, COLORREF Color,
                  float (*Compute)(HarmRecStructure*, float));

// The numbers behind a chart as CSV (RFC 4180: UTF-8, CRLF, a header row), built a field at a
// time into a heap buffer that grows; a field after the first of its row gets its comma.
struct CsvText {
    char* szText;   // null until the first field, and after a failed allocation
    size_t iLength;
    size_t iRoom;
    bool bFailed;   // memory ran out: the text is gone
    bool bInRow;
};
void CsvBegin(CsvText* Csv);
// The program's bytes as a field: quoted where it holds a comma, a quote or a line end.
void CsvField(CsvText* Csv, const char* szText);
// The shortest decimal that reads back as the very float.
void CsvReal(CsvText* Csv, float fValue);
void CsvEmpty(CsvText* Csv);
void CsvEndRow(CsvText* Csv);
// The text for the caller to free, its length in *piSize; null (nothing to free) when memory ran
// out.
char* CsvFinish(CsvText* Csv, size_t* piSize);

// Room for a column's heading in the chart's numbers: a plot's label, or its key and names.
#define CSV_HEAD_SIZE 256
// A waveform chart's numbers: the angle in degrees of each of its points (WaveGrid), headed
// szAngleHead, then one column per plot in legend order headed szHead[k], its values before they
// are held in the frame.
char* WaveformCsv(int16_t nPlots, const char* szAngleHead, char szHead[4][CSV_HEAD_SIZE],
                  float fValue[4][WAVE_POINTS], size_t* piSize);
// A name from a file as a heading takes it: without the blanks around it, as UTF-8.
void CsvName(const char* szName, char* szOut, size_t iSize);
// A heading's case, " [NAME]" as a heading takes a name, while two cases are compared; else empty.
void CsvCaseTag(int16_t iCase, char* szOut, size_t iSize);

// Closes the recording of a chart and repaints the window from the chart file. When the file could
// not be written the chart before stays, the user is told, and the result is false.
bool FinishChart(HWND hWnd, HDC hMemDC);

// Records the chart of the plotted branches or bus pairs (i_DeletePlotList) afresh with the
// family's drawing, once its scale is set: lpfnDrawCoordinate, then lpfnDrawPlot for each plot
// (null for a chart drawn whole at once, which counts its plots itself). When nothing can be
// recorded the old chart stays and the plot count still follows the list, so the four-plot limit
// holds.
void RecordBranchChart(HWND hWnd, void (*lpfnDrawCoordinate)(HWND, HDC),
                       void (*lpfnDrawPlot)(HWND, HDC, I_RecStructure*));

// The branch or pair the user chooses with Select from the list From, pulled out of it into
// i_SelectedPlot; false when none was chosen or it is not in the list.
bool PickBranchPlot(HWND hWnd, void (*Select)(HWND), I_RecStructure** From);

// The Delete command of the branch and impedance families: the plotted branch or pair chosen with
// Select goes back to those not plotted without its harmonics, and Redraw records the chart.
void DeleteBranchPlot(HWND hWnd, void (*Select)(HWND), void (*Redraw)(HWND));

#endif
