// The driver's side of the feeder's own More dialog.
#include "sdk_driver.h"

LONG SDK_DRIVERC::PreShowMoreUI() { return 0; }

LONG SDK_DRIVERC::PostShowMoreUI_OK() { return 0; }

LONG SDK_DRIVERC::PostShowMoreUI_Cancel() { return 0; }
