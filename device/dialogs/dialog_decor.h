// Trackbars laid over the settings dialogs' scroll bars and the small
// painted pictures beside them.
#pragma once

#include <windows.h>

class SDKDriverBaseC;

// Lays a trackbar over every SDKHScroll of `dialog` that has none yet and
// refreshes the existing ones.
void AttachTrackbars(SDKDriverBaseC *driver, HWND dialog);

// Paints picture `type` (0 to 3) over the control `spot` of `dialog`; any
// other type does nothing.
void CreateIconControl(SDKDriverBaseC *driver, HWND dialog, int spot, int type);
