// The largest scan area of each document place: the flatbed's glass, the
// feeder's "Scanner's Maximum" page, and for the automatic place the
// smaller of both on each side.
#include "sdk_driver.h"

#include "driver_log.h"
#include "page_size_controls.h"
#include "unit_messages.h"

namespace {

const SDKRationalC kFlatbedMaxWidth(85, 10);
const SDKRationalC kFlatbedMaxLength(14, 1);
constexpr const char *kScannersMaximum = "Scanner's Maximum";

// The feeder's "Scanner's Maximum" area in inches as the sheet lies: the
// feeder measures it as its data lies, which a quarter turn between its own
// ScanOrientation and DataOrientation exchanges (the window geometry turns it
// back itself), so that the area is the same in every orientation. The
// feeder's page name and its 5316 come back on every path.
LONG FeederMaxArea(SDK_DRIVERC &d, SDKRationalC &maxWidth, SDKRationalC &maxLength)
{
    IUnitDriver *feeder = d.m_feeder.Get();
    CFeederPageNameSaver pageName(feeder);
    if (LONG status = pageName.Status())
        return status;
    if (LONG status = DadUnit::TagSetAscii(feeder, ISIS_TAG_PAGE_SIZE, kScannersMaximum)) {
        DAD_LOG_ERROR(status);
        return status;
    }
    CFeederTag5316Saver hold(feeder);
    if (LONG status = DadUnit::TagSetLong(feeder, ISIS_TAG_OVERSCAN, 0, 0))
        DAD_LOG_ERROR(status);
    LONG width = 0, length = 0;
    SDKRationalC xres(300), yres(300);
    LONG status = DadUnit::TagGetLong(feeder, ISIS_TAG_IMAGE_WIDTH, 0, &width);
    if (status == 0)
        status = DadUnit::TagGetLong(feeder, ISIS_TAG_IMAGE_LENGTH, 0, &length);
    if (status == 0)
        status = DadUnit::TagGetRational(feeder, ISIS_TAG_XRESOLUTION, 0, &xres);
    if (status == 0)
        status = DadUnit::TagGetRational(feeder, ISIS_TAG_YRESOLUTION, 0, &yres);
    // A resolution that is not positive is as good as none.
    if (status == 0 && (xres.num <= 0 || xres.den <= 0 || yres.num <= 0 || yres.den <= 0))
        status = PIX_ERR_SOFTWARE;
    if (status) {
        DAD_LOG_ERROR(status);
        pageName.Restore();
        return status;
    }
    if (LONG restored = pageName.Restore())
        return restored;
    SDKRationalC across = SDKRationalC(width) / xres, along = SDKRationalC(length) / yres;
    LONG scan = 1, data = d.m_DataOrientation.GetLong(0);
    if (LONG failed = DadUnit::TagGetLong(feeder, ISIS_TAG_SCAN_ORIENTATION, 0, &scan))
        DAD_LOG_ERROR(failed);
    if (LONG failed = DadUnit::TagGetLong(feeder, ISIS_TAG_DATA_ORIENTATION, 0, &data))
        DAD_LOG_ERROR(failed);
    const bool upright = ((data - scan) & 1) == 0;
    maxWidth = upright ? across : along;
    maxLength = upright ? along : across;
    return 0;
}

// The feeder's area, within the flatbed's glass on each side when asked.
LONG SetFromFeeder(SDK_DRIVERC &d, bool withinGlass)
{
    SDKRationalC width, length;
    if (LONG status = FeederMaxArea(d, width, length))
        return status;
    if (withinGlass) {
        if (kFlatbedMaxWidth < width)
            width = kFlatbedMaxWidth;
        if (kFlatbedMaxLength < length)
            length = kFlatbedMaxLength;
    }
    d.m_caps.maxWidth = width;
    d.m_caps.maxLength = length;
    return 0;
}

} // namespace

LONG SDK_DRIVERC::SetFlatbedMaxArea()
{
    m_caps.maxWidth = kFlatbedMaxWidth;
    m_caps.maxLength = kFlatbedMaxLength;
    return 0;
}

LONG SDK_DRIVERC::SetFeederMaxArea() { return SetFromFeeder(*this, false); }

LONG SDK_DRIVERC::SetAutoMaxArea() { return SetFromFeeder(*this, true); }
