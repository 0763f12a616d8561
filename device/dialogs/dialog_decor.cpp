#include "dialog_decor.h"

void AttachTrackbars(SDKDriverBaseC *, HWND) {}

void CreateIconControl(SDKDriverBaseC *, HWND, int, int) {}
