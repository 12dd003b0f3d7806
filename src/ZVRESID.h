// The resource identifiers: menu commands and dialog controls, as res/zavrikon.rc numbers them.
// The script writes the numbers themselves; tests/resource_ids_test.cpp holds the two together.
#ifndef ZVRESID_H
#define ZVRESID_H

// Menu command identifiers (the accelerator keys send the same).
#define IDM_OPEN 101
#define IDM_EXPORT 102
#define IDM_EXIT 103
#define IDM_ADD 104
#define IDM_DELETE 105
#define IDM_REDRAW 106
#define IDM_COORDINATE 107
#define IDM_SPECTRUM 108    // a check item: the spectrum in place of the waveforms
#define IDM_LIMITS 109

// Dialog control identifiers.
#define IDD_OK 201          // every dialog's default button
#define IDD_CANCEL 202
#define IDD_BUSLIST 301     // DIALOG_SELBUS: the bus quantities
#define IDD_COLOR 302       // the selection and coordinate dialogs' "Color ..." button
#define IDD_BRANCHLIST 303  // DIALOG_i_SELBUS: the branches or bus pairs
#define IDD_VSCALE 400      // DIALOG_COORDINATE: the V-Scale, or the branch chart's magnification
#define IDD_CYCLES 401      // DIALOG_COORDINATE: the cycles
#define IDD_ISOLN 501       // DIALOG_SELFILE: the kinds of file
#define IDD_VSOLN 502
#define IDD_ZSOLN 503
#define IDD_LIMITS_NONE 601     // DIALOG_LIMITS: the standards, one radio group ...
#define IDD_LIMITS_IEEE2014 602
#define IDD_LIMITS_IEEE2022 603
#define IDD_LIMITS_EN50160 604
#define IDD_LIMITS_KV 605       // ... the bus voltage in kV and the short-circuit ratio
#define IDD_LIMITS_ISCIL 606

#endif
