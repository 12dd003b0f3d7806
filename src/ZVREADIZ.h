// The branch current and impedance solution readers and the branch list operations.
#ifndef ZVREADIZ_H
#define ZVREADIZ_H

#include "ZVGLOBAL.h"

I_RecStructure* i_InsertPlotList(I_RecStructure* List, I_RecStructure* NewRec);
void i_PullPlotRec(I_RecStructure** RecPtr, I_RecStructure** ListPtr);
I_RecStructure* destroy_isl_buslist(I_RecStructure* List);
HarmRecStructure* i_DestroyHarmList(HarmRecStructure* List);

I_RecStructure* read_isl_list(HWND hWnd);
// The same for a case's file (DataFileOf): its records carry iCase, and only the open file's title
// (case 0) goes to szDataFileDesc.
I_RecStructure* read_case_isl_list(HWND hWnd, int16_t iCase);
HarmRecStructure* i_ReadHarmList(I_RecStructure* Plot);
HarmRecStructure* z_ReadHarmList(I_RecStructure* Plot);

#endif
