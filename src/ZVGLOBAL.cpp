// Definitions and start-up values of the shared state.
#include "ZVGLOBAL.h"

int16_t data_type = DATA_NONE;
int16_t iDataFormat = 0;
char szDataFileName[PATH_MAX] = "";
char szDataFileDesc[133] = "";

PlotRecStructure* AddPlotList = nullptr;
PlotRecStructure* DeletePlotList = nullptr;
PlotRecStructure* SelectedPlot = nullptr;
I_RecStructure* isl_buslist = nullptr;
I_RecStructure* i_DeletePlotList = nullptr;
I_RecStructure* i_SelectedPlot = nullptr;

// While this is empty, DataFileOf gives szDataFileName even for case 1, and CaseNameOf gives an
// empty name whatever szCaseName holds.
char szCaseFileName[PATH_MAX] = "";
char szCaseName[2][CASE_NAME_SIZE] = {"", ""};
int16_t iPlotCase = 0;
PlotRecStructure* CaseAddPlotList = nullptr;
I_RecStructure* i_CaseBusList = nullptr;

char* szMetaFileName = nullptr;
int16_t iNumberOfPlotsAdded = 0;
COLORREF PlotColor = 0;
COLORREF CoordinateColor = 0;

int16_t iNumberOfCycles = 2;
float fMaxRealY = 1.5f;
float y_magnification = 1.0f;
// The pair starts inverted, the maximum below the minimum, so a first sample of 0.5 is above
// 8.43e-37 and below 3.37e38 and can replace both.
float fvmax = MAXSEARCH_START;
float fvmin = MINSEARCH_START;
float MaxHarm = 0.0f;

BOOL bSpectrum = FALSE;
study::LimitChoice SpectrumLimits;

HINSTANCE hInst = nullptr;
