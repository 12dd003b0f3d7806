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
HarmRecStructure* ReadHarmList(PlotRecStructure* Plot);

// Piece number iPiece (1 = the first) of szRest split at double quotes, empty pieces skipped and
// the line end dropped, cut to fit szName's nSize characters; empty when there is no such piece.
void GetQuotedPiece(const char* szRest, int iPiece, char* szName, size_t nSize);

#endif
