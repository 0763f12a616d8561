// Control ids of the dialog engine's test templates (IDT_, in
// dialog_templates.rc), read by the resource script and the tests; plain
// defines so that the resource compiler reads them too. An id names a
// control of its own templates only.
#pragma once

// ---- SETDIALOG ----
#define IDT_RESOLUTION 1060 // also EXTENDEDDIALOG's combo
#define IDT_JOB_SEPARATION 1170
#define IDT_HALF_STEP 1171
#define IDT_BRIGHTNESS_EDIT 1100
#define IDT_MODE_EDIT 1101
#define IDT_STRING 1047
#define IDT_BRIGHTNESS 1023
#define IDT_BRIGHTNESS_VALUE 1014
#define IDT_NESTED 1243
#define IDT_RUN 1126
#define IDT_DECORATED 1127
#define IDT_HIDDEN 1129
#define IDT_FAIL 1130
#define IDT_DEFAULT 1107

// ---- MOREDIALOG ----
#define IDT_DIVISORS 1200
#define IDT_MULTIPLES 1201
#define IDT_VSCROLL 1202
#define IDT_SLIDER 1203
#define IDT_PREVIEW_BUTTON 1204
#define IDT_HOT_LINK 1206
#define IDT_ICON 1207
#define IDT_ANIMATE 1042
#define IDT_HELP 1116
#define IDT_TIMER 1018

// ---- PUSHFAIL: a button whose nested dialog cannot be made ----
#define IDT_PUSH_FAIL 1300

// ---- AREADIALOG, ABOUTDIALOG, NESTEDDIALOG ----
#define IDT_NO_SUCH_TAG 1100
#define IDT_CERTIFIED 1041
#define IDT_COMMENT 1100

// ---- the area previews: AREADIALOG_151, PREVIEWPLAIN, PREVIEWSINGLE, PREVIEWINSIDE ----
#define IDT_X_POSITION 1100
#define IDT_PREVIEW 1000
