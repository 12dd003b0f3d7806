// The bus voltage solution reader and the bus and harmonic list operations.
#ifndef ZVREADV_H
#define ZVREADV_H

#include "ZVGLOBAL.h"

PlotRecStructure* InsertPlotList(PlotRecStructure* List, PlotRecStructure* NewRec);
HarmRecStructure* InsertHarmList(HarmRecStructure* List, HarmRecStructure* NewRec);
void PullPlotRec(PlotRecStructure** RecPtr, PlotRecStructure** ListPtr);
PlotRecStructure* DestroyPlotList(PlotRecStructure* List);
HarmRecStructure* DestroyHarmList(HarmRecStructure* List);

PlotRecStructure* ReadVoltagePlotList(void);
HarmRecStructure* ReadHarmList(PlotRecStructure* Plot);

#endif
