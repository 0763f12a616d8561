// The scan steps of the simulated scanner.
#include "scan.h"

#include <algorithm>
#include <cstring>

#include "feeder_tags.h"
#include "isis.h"

namespace {

constexpr LONG kNoPage = -4401;
constexpr DWORD kLockTimeoutMs = 10000;
constexpr WORD kTagScannerConnected = 5928;
constexpr WORD kTagLastPageSide = 1791;
constexpr double kMils = 1000.0;

LONG tag_index(WORD tag) { return LONG(tag); }

// The driver's own value of a tag (the flatbed refuses every tag but its
// button, so the driver answers from its own tags): the scan's state, such
// as the window the driver scans.
bool driver_long(IDadSDKDriverC *driver, WORD tag, LONG *value)
{
    return driver && driver->FlatbedDrvSend(PIX_TAG_GET_LONG, tag_index(tag), LONG(INT_PTR(value))) == 0;
}

// A setting of the scan as the driver routes it (DrvSend): its own value
// of a tag the library routes to the flatbed, the feeder's of a shared tag,
// which is also what the application reads.
bool setting_long(IDadSDKDriverC *driver, WORD tag, LONG *value)
{
    return driver && driver->DrvSend(PIX_TAG_GET_LONG, tag_index(tag), LONG(INT_PTR(value))) == 0;
}

bool setting_dpi(IDadSDKDriverC *driver, WORD tag, double *value)
{
    LONG r[2] = {0, 1};
    if (!driver || driver->DrvSend(PIX_TAG_GET_RATIONAL, tag_index(tag), LONG(INT_PTR(r))) || r[1] == 0 || r[0] <= 0)
        return false;
    *value = double(r[0]) / r[1];
    return true;
}

LONG put_long(IDadSDKDriverC *driver, WORD tag, LONG value)
{
    return driver ? driver->PutTags(tag, DOV_PUT_LONG, value) : 0;
}

LONG put_dpi(IDadSDKDriverC *driver, WORD tag, double dpi)
{
    LONG r[2] = {LONG(dpi * 100 + 0.5), 100};
    return driver ? driver->PutTags(tag, DOV_PUT_RATIONAL, LONG(INT_PTR(r))) : 0;
}

} // namespace

LONG SimScan::PageLoaded(LONG *state)
{
    if (!state)
        return PIX_ERR_BAD_PARAMETER;
    SDKLockGuardC g(sim_config().lock);
    *state = sim_config().feederSheets > 0 ? DOV_PAGE_LOADED : 0;
    return 0;
}

// The unit of the batch: the driver's scan type when it names one, else the
// unit selected; automatic takes the feeder while it has paper.
LONG SimScan::BatchStart(IDadSDKDriverC *driver, LONG selectedUnit)
{
    LONG scanType = 0;
    if (!driver_long(driver, FT_SCAN_TYPE, &scanType))
        scanType = 0;
    LONG sheets;
    {
        SDKLockGuardC g(sim_config().lock);
        sheets = sim_config().feederSheets;
    }
    if (scanType == 2)
        unit_ = DOV_UNIT_FLATBED;
    else if (scanType >= 3 && scanType <= 6)
        unit_ = DOV_UNIT_FEEDER;
    else if (selectedUnit == DOV_UNIT_AUTOMATIC)
        unit_ = sheets > 0 ? DOV_UNIT_FEEDER : DOV_UNIT_FLATBED;
    else
        unit_ = selectedUnit;
    if (unit_ == DOV_UNIT_FEEDER && sheets == 0)
        return kNoPage;
    if (driver) {
        LONG status = driver->LockDevice(kLockTimeoutMs, nullptr);
        if (status)
            return status;
        locked_ = true;
    }
    batch_ = true;
    cancelled_ = false;
    sheets_ = 0;
    sheetOpen_ = false;
    windowsDone_.clear();
    pageOpen_ = false;
    return put_long(driver, kTagScannerConnected, 1);
}

LONG SimScan::TakeSheet()
{
    SDKLockGuardC g(sim_config().lock);
    SimConfig &c = sim_config();
    if (unit_ == DOV_UNIT_FEEDER) {
        if (c.feederSheets == 0)
            return kNoPage;
        --c.feederSheets;
    } else if (sheets_ > 0) {
        return kNoPage; // one document lies on the glass
    }
    ++sheets_;
    sheet_ = SimSheet();
    // A feeder sheet shows its place in the tray's stack, also when each
    // sheet is a batch of its own.
    sheet_.number = unit_ == DOV_UNIT_FEEDER ? ++c.feederFed : sheets_;
    sheet_.flatbed = unit_ == DOV_UNIT_FLATBED;
    bool present = !sheet_.flatbed || c.flatbedDocument;
    sheet_.width = present ? c.sheetWidthMils[unit_] / kMils : 0;
    sheet_.length = present ? c.sheetLengthMils[unit_] / kMils : 0;
    if (sheet_.flatbed)
        memset(sheet_.background, 200, sizeof sheet_.background); // the lid
    sheetOpen_ = true;
    windowsDone_.clear();
    return 0;
}

// The flatbed scans the window with the settings as the driver routes
// them (setting_long): the driver's own for the tags routed to the flatbed,
// the feeder's for the shared ones (the image format, brightness and
// contrast, and away from the flatbed's place the area and resolution). The
// page is turned to the data orientation unless the driver turns it. The
// driver gives its own area to the scan as the glass has it, the feeder's
// is the delivered image's, as the feeder's tags are. Answers the setup in
// the delivered frame.
SimScanSetup SimScan::FlatbedSetup(IDadSDKDriverC *driver) const
{
    SimScanSetup s;
    setting_dpi(driver, FT_XRESOLUTION, &s.xres);
    setting_dpi(driver, FT_YRESOLUTION, &s.yres);
    LONG scan = 1, data = 1;
    setting_long(driver, FT_SCAN_ORIENTATION, &scan);
    setting_long(driver, FT_DATA_ORIENTATION, &data);
    s.quarterTurns = sim_quarter_turns(scan, data);
    // The resolutions are the data's: the glass has them exchanged when the
    // data lies a quarter turned on it.
    const bool glass = sim_routed_to_flatbed(FT_IMAGE_WIDTH, driver);
    if (glass && s.quarterTurns % 2)
        std::swap(s.xres, s.yres);
    s.width = LONG(sheet_.width * s.xres);
    s.length = LONG(sheet_.length * s.yres);
    if (s.width <= 0 || s.length <= 0) {
        s.width = LONG(8.5 * s.xres);
        s.length = LONG(11 * s.yres);
    }
    setting_long(driver, FT_XPOSITION, &s.x);
    setting_long(driver, FT_YPOSITION, &s.y);
    setting_long(driver, FT_IMAGE_WIDTH, &s.width);
    setting_long(driver, FT_IMAGE_LENGTH, &s.length);
    setting_long(driver, FT_SAMPLES_PER_PIXEL, &s.samples);
    setting_long(driver, FT_BITS_PER_SAMPLE, &s.bits);
    setting_long(driver, FT_PHOTOMETRIC, &s.photometric);
    setting_long(driver, FT_BRIGHTNESS, &s.brightness);
    setting_long(driver, FT_CONTRAST, &s.contrast);
    if (s.samples == 3)
        s.photometric = 2;
    return glass ? sim_turn_setup(s, sheet_) : s;
}

// What the unit delivers of a setup in the delivered frame: as it is when
// the library turns pages, else as the sheet lies, for the driver to turn.
SimScanSetup SimScan::Delivered(const SimScanSetup &turned) const
{
    if (sim_library_turns_pages())
        return turned;
    SimScanSetup plain = sim_unturn_setup(turned, sheet_);
    plain.quarterTurns = 0;
    return plain;
}

LONG SimScan::PageStart(IDadSDKDriverC *driver, SimFeederUnit *feeder)
{
    if (cancelled_)
        return PIX_ERR_CANCEL;
    if (!batch_)
        return PIX_ERR_SOFTWARE;
    LONG window = 0;
    if (!driver_long(driver, FT_WINDOW, &window))
        window = feeder ? feeder->window() : 0;
    bool back = window < 0;
    if (unit_ == DOV_UNIT_FLATBED && back)
        return kNoPage;
    if (sheetOpen_ && windowsDone_.count(window))
        sheetOpen_ = false;
    if (!sheetOpen_) {
        LONG status = TakeSheet();
        if (status)
            return status;
    }
    windowsDone_.insert(window);
    window_ = window;
    sheet_.back = back;
    setup_ = Delivered(unit_ == DOV_UNIT_FEEDER && feeder ? feeder->scanSetup(window) : FlatbedSetup(driver));
    if (setup_.samples != 3)
        setup_.samples = 1;
    if (setup_.bits != 1)
        setup_.bits = setup_.samples == 3 ? 8 : (setup_.bits == 8 ? 8 : 1);
    if (setup_.width <= 0 || setup_.length <= 0)
        return PIX_ERR_BAD_PARAMETER;
    renderer_.reset(new SimPageRenderer(sheet_, setup_));
    pageOpen_ = true;
    bytes_ = 0;
    return 0;
}

// Announces the image as it will arrive.
LONG SimScan::ForwardTags(IDadSDKDriverC *driver)
{
    if (!pageOpen_)
        return PIX_ERR_SOFTWARE;
    LONG status = 0;
    const std::pair<WORD, LONG> longs[] = {
        {FT_IMAGE_WIDTH, setup_.width},         {FT_IMAGE_LENGTH, setup_.length},
        {FT_SAMPLES_PER_PIXEL, setup_.samples}, {FT_BITS_PER_SAMPLE, setup_.bits},
        {FT_PHOTOMETRIC, setup_.photometric},   {FT_COMPRESSION, 1},
        {FT_PLANAR_CONFIGURATION, 1},
    };
    for (const auto &t : longs)
        if (!status)
            status = put_long(driver, t.first, t.second);
    if (!status)
        status = put_dpi(driver, FT_XRESOLUTION, setup_.xres);
    if (!status)
        status = put_dpi(driver, FT_YRESOLUTION, setup_.yres);
    return status;
}

LONG SimScan::ReadData(IScanDataSink *sink)
{
    if (cancelled_)
        return PIX_ERR_CANCEL;
    if (!pageOpen_ || !renderer_)
        return PIX_ERR_SOFTWARE;
    if (!sink)
        return PIX_ERR_BAD_PARAMETER;
    LONG chunk, parts;
    {
        SDKLockGuardC g(sim_config().lock);
        chunk = sim_config().chunkBytes;
        parts = sim_config().readParts;
    }
    LONG rowBytes = renderer_->rowBytes();
    LONG rows = std::max<LONG>(1, chunk / std::max<LONG>(rowBytes, 1));
    std::vector<BYTE> &data = chunk_; // kept from read to read: every row is written before it is sent
    if (data.size() < size_t(rows) * size_t(rowBytes))
        data.resize(size_t(rows) * size_t(rowBytes));
    LONG got = 0;
    while (got < rows && renderer_->nextRow(&data[size_t(got) * size_t(rowBytes)]))
        ++got;
    if (got == 0)
        return PIX_ERR_END_OF_ZONE;
    // Rows of part i: [got * i / parts, got * (i + 1) / parts).
    parts = std::min(parts, got);
    for (LONG i = 0; i < parts; ++i) {
        const LONG from = got * i / parts, to = got * (i + 1) / parts;
        DWORD length = DWORD(to - from) * DWORD(rowBytes);
        sim_note("sink.SetData %lu", static_cast<unsigned long>(length));
        LONG status = sink->SetData(&data[size_t(from) * size_t(rowBytes)], length);
        if (status)
            return status;
        bytes_ += LONG(length);
    }
    return 0;
}

LONG SimScan::PageFinish(IDadSDKDriverC *driver)
{
    if (!pageOpen_)
        return 0;
    pageOpen_ = false;
    renderer_.reset();
    DOV_TEST_IMAGE image = {unit_,
                            sheets_,
                            sheet_.back ? 1 : 0,
                            window_,
                            setup_.width,
                            setup_.length,
                            setup_.samples,
                            setup_.bits,
                            setup_.photometric,
                            LONG(setup_.xres),
                            LONG(setup_.yres),
                            bytes_};
    {
        SDKLockGuardC g(sim_config().lock);
        sim_config().images.push_back(image);
    }
    return put_long(driver, kTagLastPageSide, sheet_.back ? 1 : 0);
}

LONG SimScan::BatchFinish(IDadSDKDriverC *driver)
{
    pageOpen_ = false;
    renderer_.reset();
    sheetOpen_ = false;
    batch_ = false;
    if (locked_ && driver)
        driver->UnlockDevice();
    locked_ = false;
    return 0;
}

LONG SimScan::Cancel()
{
    cancelled_ = true;
    return 0;
}
