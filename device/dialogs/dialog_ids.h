// Control ids of the driver's dialogs (DE550_dialogs.rc), read by the
// resource script, the dialogs' code and the tests alike; plain defines so
// that the resource compiler reads them too. An id names a control of its
// own dialogs only: other dialogs use the same number for other controls.
#pragma once

// ---- in the settings dialogs and MOREDIALOG ----
#define IDC_AUTOSIZE_SETTINGS 1244 // opens AUTOSIZEDIALOG1 or 2
#define IDC_AMBIENT_LIGHT 1171
#define IDC_AMBIENT_NOTE 1066
#define IDC_FEEDER_MORE 1118 // the feeder's own More dialog
#define IDC_DEFAULTS 1107

// ---- the settings dialogs: SETDIALOG and EXTENDEDDIALOG ----
#define IDC_SET_PREFERENCE_LABEL 1150
#define IDC_SET_PREFERENCE 1033
#define IDC_SET_PREFERENCE_SAVE 1126
#define IDC_SET_PREFERENCE_DELETE 1112
#define IDC_SET_DOCUMENT_PLACE 1001
#define IDC_SET_SCAN_OPTION 1005 // EXTENDEDDIALOG only
#define IDC_SET_MODE 1031
#define IDC_SET_PAGE_SIZE 1056
#define IDC_SET_RESOLUTION 1060
#define IDC_SET_BRIGHTNESS_LABEL 1139
#define IDC_SET_BRIGHTNESS_DIM 1237 // the dim sun left of the bar
#define IDC_SET_BRIGHTNESS 1023
#define IDC_SET_BRIGHTNESS_BRIGHT 1239 // the bright sun right of it
#define IDC_SET_BRIGHTNESS_VALUE 1014
#define IDC_SET_CONTRAST_LABEL 1144
#define IDC_SET_CONTRAST_LOW 1240 // the low-contrast picture left of the bar
#define IDC_SET_CONTRAST 1037
#define IDC_SET_CONTRAST_HIGH 1241 // the high-contrast picture right of it
#define IDC_SET_CONTRAST_VALUE 1036
#define IDC_SET_SCAN_SIDE 1000
#define IDC_SET_DESKEW 1170
#define IDC_SET_AREA 1243
#define IDC_SET_ABOUT 1086
#define IDC_SET_HELP 1145
#define IDC_SET_TIMER 1009

// ---- MOREDIALOG ----
#define IDC_MORE_AUTO_SIZE 1058
#define IDC_MORE_ABOUT 1098
#define IDC_MORE_HELP 1122
#define IDC_MORE_TIMER 1018

// ---- the area dialogs: AREADIALOG and EXTENDEDAREADIALOG ----
#define IDC_AREA_PAGE_SIZE 1029
#define IDC_AREA_X_LABEL 1129
#define IDC_AREA_X 1100
#define IDC_AREA_Y_LABEL 1133
#define IDC_AREA_Y 1103
#define IDC_AREA_WIDTH_LABEL 1137
#define IDC_AREA_WIDTH 1111
#define IDC_AREA_LENGTH_LABEL 1139
#define IDC_AREA_LENGTH 1112
#define IDC_AREA_UNITS 1060
#define IDC_AREA_PREVIEW_BUTTON 1121 // EXTENDEDAREADIALOG only
#define IDC_AREA_HELP 1114
#define IDC_AREA_PREVIEW 1000

// ---- ABOUTDIALOG ----
#define IDC_ABOUT_VERSION 1047
#define IDC_ABOUT_FEEDER_VERSION 1244
#define IDC_ABOUT_DRIVER_VERSION 1147 // CSDVersion of the maker's version file
#define IDC_ABOUT_COPYRIGHT 1049
#define IDC_ABOUT_FLATBED_PRODUCT 1242
#define IDC_ABOUT_FLATBED_REVISION 1110
#define IDC_ABOUT_FEEDER_PRODUCT 1243
#define IDC_ABOUT_FEEDER_REVISION_LABEL 1065
#define IDC_ABOUT_FEEDER_REVISION 1111
#define IDC_ABOUT_CERTIFIED 1041
#define IDC_ABOUT_CERTIFICATION 1274 // the hidden statement behind the mark
#define IDC_ABOUT_CREATED_WITH 1050
#define IDC_ABOUT_ACKNOWLEDGEMENT 1276
#define IDC_ABOUT_UTILITY 1000

// ---- the size-detection area dialogs: AUTOSIZEDIALOG1 and 2 ----
#define IDC_AUTOSIZE_ALL 1060
#define IDC_AUTOSIZE_ALL_TEXT 1064
#define IDC_AUTOSIZE_A4 1061
#define IDC_AUTOSIZE_A5R 1062
#define IDC_AUTOSIZE_TIMER 1009

// ---- PREFERENCEDIALOG, CONFIGUREDIALOG, MOREDIALOGEX, STANDARD_DLG ----
#define IDC_PREFERENCE_NAME 1167
#define IDC_CONFIGURE_DEVICE 1100
#define IDC_MOREEX_HELP 1116
#define IDC_STANDARD_DEFAULT 2017
