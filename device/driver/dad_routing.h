// The handlers of the driver's message map (message_routing.cpp) that route
// tag messages (tag_routing.cpp). Each answers the status and may clear
// `proceed` (then the framework does not handle the message).
#pragma once

#include "dad_private.h"
#include "sdk_driver.h"

#define DAD_HANDLER(name)                                                                                      \
    LONG name(SDK_DRIVERC &driver, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)

DAD_HANDLER(DadRouteTag);          // flatbed only to the framework, else the feeder
DAD_HANDLER(DadRouteFeederOnly);   // the feeder when there is one
DAD_HANDLER(DadRouteTagList);      // PIX_TAG_GET_LONG and PIX_TAG_GET_LENGTH: tag 0 is the merged list
DAD_HANDLER(DadRouteTwainInfo);    // PIX_TAG_GET_TWAININFO: the driver's own number first
DAD_HANDLER(DadRouteChoice);       // PIX_CHOICE_GET_*: the area's pixel tags the driver's own
DAD_HANDLER(DadRouteSetLong);
DAD_HANDLER(DadRouteSetRational);
DAD_HANDLER(DadRouteSetAscii);
DAD_HANDLER(DadRouteSetDefault);
DAD_HANDLER(DadRouteSaveValue);
DAD_HANDLER(DadRouteFlushValue);
DAD_HANDLER(DadRouteRestoreValue);
DAD_HANDLER(DadRouteSaveFile);
DAD_HANDLER(DadRouteRestoreFile);

// The internal and external number of a renamed tag; a row of zeros ends it.
struct DadChangeTagRowC {
    WORD internal;
    WORD external;
};
extern const DadChangeTagRowC kDadChangeTagTable[];
