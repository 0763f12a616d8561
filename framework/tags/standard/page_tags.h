// Standard classes of the page-size tags. Both offer the driver's page-size
// list (GetPageSizeList): items named by the page size, whose value is the
// width and whose extra is the length, each packed as a rational (numerator
// in the low 16 bits, denominator in the high 16 bits), in inches.
#pragma once

#include "standard.h"

// Packs and unpacks the measures of the page-size list.
DWORD SDKPackMeasure(const SDKRationalC &inches);
SDKRationalC SDKUnpackMeasure(DWORD packed);

// The page size of the scan, by name; a change resets the scan area.
class SDKTagPageSizeC : public SDKStdAsciiTagC<SDK_STD_PAGE_SIZE> {
public:
    void Initialize() override; // also builds the driver's page-size list
    void SetAscii(const char *text) override;
    // Width and length of the selected page (0/1 for a name the list lacks),
    // exchanged while the orientation tag (DataOrientation when `data`, else
    // ScanOrientation) holds an even value. Either pointer may be null.
    void GetPageSize(SDKRationalC *width, SDKRationalC *length, bool data);
};

// The page size the driver takes as default, kept per driver module in
// setscan.ini ("DefaultPageSize") and bound to the model of the device.
class SDKTagDefaultPageSizeC : public SDKStdAsciiTagC<SDK_STD_DEFAULT_PAGE_SIZE> {
public:
    void SetAscii(const char *text) override;
};
