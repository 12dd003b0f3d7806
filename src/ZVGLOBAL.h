// The program's shared state: every variable more than one command needs, and the three records.
#ifndef ZVGLOBAL_H
#define ZVGLOBAL_H

#include <climits>
#include <cstdint>

#include "formats.h"
#include "kinds.h"
#include "limits/limit_choice.h"
#include "win16.h"

// One plottable quantity at one bus of a bus voltage solution.
typedef struct PlotRecStructure {
    int16_t BusNo;
    char BusName[study::kNameLength + 1];
    char PlotType;  // 'v' voltage, 'i' injected current
    int16_t iCase;  // the case it comes from: 0 the open data file, 1 the case it is compared with
    COLORREF Color;
    struct PlotRecStructure* next;
} VPlotRecType;

// One harmonic component of one quantity.
typedef struct HarmRecStructure {
    float iOrder;
    float fMag;
    float fAngDeg;
    struct HarmRecStructure* next;
} HarmRecType;

// One branch of a branch current solution, or one bus pair of an impedance solution. A branch is
// its from bus, its to bus and its circuit: parallel circuits are separate records. A bus pair
// has circuit 0.
typedef struct I_RecStructure {
    int16_t from_BusNo;
    int16_t to_BusNo;
    int16_t Circuit;
    char bParallel;  // another circuit joins the same two buses: lines and labels name the circuit
    int16_t iCase;   // the case it comes from, as a bus record's
    char from_BusName[study::kNameLength + 1];
    char to_BusName[study::kNameLength + 1];
    COLORREF Color;
    float vmax;
    float vmin;
    float MinHarm;
    float MaxHarm;
    struct HarmRecStructure* HarmList;
    struct I_RecStructure* next;
} IZPlotRecType;

// Layout of the impedance chart.
const int16_t XMAXZ = 420;
const int16_t YMIDZ = 207;
const int16_t YMAXZ = 385;

// The open data file.
extern int16_t data_type;  // a SolutionKind (kinds.h): DATA_NONE, DATA_ISOLN ...
extern int16_t iDataFormat;
extern char szDataFileName[PATH_MAX];  // any path the system allows
extern char szDataFileDesc[133];

// The lists. Between commands every record is in exactly one list of its family: Add offers
// those not on the chart and Delete those on it; a command moves a record from one to the other.
extern PlotRecStructure* AddPlotList;     // bus quantities not on the chart
extern PlotRecStructure* DeletePlotList;  // bus quantities on the chart, the newest first
extern PlotRecStructure* SelectedPlot;    // to the selection dialog the list it offers, and back
                                          // the key of the line chosen (null: none)
extern I_RecStructure* isl_buslist;       // branches or bus pairs not on the chart
extern I_RecStructure* i_DeletePlotList;  // branches or bus pairs on the chart, with harmonics
extern I_RecStructure* i_SelectedPlot;    // the same hand-over for the branch selection dialog

// A second case of the same network compared with the open file on one chart (the renderer's
// --against; the window never opens one). Its records carry iCase 1 and are read from its own
// file; the plotted lists hold both cases' records, the lists of those not plotted are per case.
// Add and Delete work on the records of iPlotCase. Each plot's label names its case while a second
// case is open.
#define CASE_NAME_SIZE 64
extern char szCaseFileName[PATH_MAX];     // the second case's data file; empty: none is open
extern char szCaseName[2][CASE_NAME_SIZE];  // each case's name, as the labels carry it
extern int16_t iPlotCase;                 // the case Add and Delete take their plot from
extern PlotRecStructure* CaseAddPlotList; // the second case's bus quantities not on the chart
extern I_RecStructure* i_CaseBusList;     // the second case's branches or bus pairs not on the chart

// The chart.
extern char* szMetaFileName;
extern int16_t iNumberOfPlotsAdded;
extern COLORREF PlotColor;
extern COLORREF CoordinateColor;

// Scales and settings.
extern int16_t iNumberOfCycles;
extern float fMaxRealY;
extern float y_magnification;
extern float fvmax;
extern float fvmin;
extern float MaxHarm;

// The spectrum chart (Plot, Spectrum): the bus voltage and branch current families draw their plots'
// harmonics as bars instead of their waveforms; and the limits drawn over the bars (Plot, Limits ...).
// Both stay as chosen until the program exits.
extern BOOL bSpectrum;
extern study::LimitChoice SpectrumLimits;

// The instance.
extern HINSTANCE hInst;

// The file a record's harmonics are read from: its case's.
inline const char* DataFileOf(int16_t iCase) {
    return iCase == 1 && szCaseFileName[0] ? szCaseFileName : szDataFileName;
}
// The list of a case's records that are not on the chart.
inline PlotRecStructure** AddListOf(int16_t iCase) { return iCase == 1 ? &CaseAddPlotList : &AddPlotList; }
inline I_RecStructure** i_AddListOf(int16_t iCase) { return iCase == 1 ? &i_CaseBusList : &isl_buslist; }
// The name a plot's label carries for its case: empty unless a second case is open.
inline const char* CaseNameOf(int16_t iCase) { return szCaseFileName[0] ? szCaseName[iCase == 1 ? 1 : 0] : ""; }

// The neutral starts of a maximum and a minimum search (bit patterns 0x038F6DD4, 0x7F7D87D7).
const float MAXSEARCH_START = 8.43e-37f;
const float MINSEARCH_START = 3.37e38f;

// Every float coordinate becomes an integer here: truncated toward zero and held to the 16-bit
// range a metafile stores; NaN becomes 0, so no undefined conversion can happen.
inline int16_t TruncCoord(double f) {
    if (!(f == f)) return 0;
    if (f >= 32767.0) return 32767;
    if (f <= -32768.0) return -32768;
    return static_cast<int16_t>(f);
}

#endif
