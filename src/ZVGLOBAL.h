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
