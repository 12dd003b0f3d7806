// The bus voltage solution reader and the bus and harmonic list operations.
#ifndef ZVREADV_H
#define ZVREADV_H

#include <cstddef>

#include "ZVGLOBAL.h"

PlotRecStructure* InsertPlotList(PlotRecStructure* List, PlotRecStructure* NewRec);
HarmRecStructure* InsertHarmList(HarmRecStructure* List, HarmRecStructure* NewRec);
void PullPlotRec(PlotRecStructure** RecPtr, PlotRecStructure** ListPtr);
PlotRecStructure* DestroyPlotList(PlotRecStructure* List);
HarmRecStructure* DestroyHarmList(HarmRecStructure* List);

PlotRecStructure* ReadVoltagePlotList(void);
// The same for a case's file (DataFileOf): its records carry iCase. Only the open file's title
// (case 0) goes to szDataFileDesc; the chart shows that one.
PlotRecStructure* ReadCaseVoltagePlotList(int16_t iCase);
HarmRecStructure* ReadHarmList(PlotRecStructure* Plot);

// Piece number iPiece (1 = the first) of szRest split at double quotes, empty pieces skipped and
// the line end dropped, cut to fit szName's nSize characters; empty when there is no such piece.
void GetQuotedPiece(const char* szRest, int iPiece, char* szName, size_t nSize);

// A solution file's title line into szDataFileDesc, cut to fit; the rest of a longer line is
// never copied. Both readers keep the open file's title so.
void StoreTitle(const char* szLine);

#endif
