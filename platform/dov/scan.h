// One scan of the simulated scanner: batches, sheets and windows of the unit
// in use, and the image data of the current window in chunks.
//
//   idle --BatchStart--> batch --PageStart--> window --ReadData...-4522-->
//   window done --PageFinish--> batch --BatchFinish--> idle
//
// A sheet is taken from the unit when a window starts that the current sheet
// has already delivered (or when none is open); the feeder's tray empties
// sheet by sheet, the flatbed holds one document per batch.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "page_image.h"
#include "sim.h"
#include "units.h"

class SimScan {
public:
    // Whether the feeder has paper (state DOV_PAGE_LOADED) or not (0).
    LONG PageLoaded(LONG *state);
    LONG BatchStart(IDadSDKDriverC *driver, LONG selectedUnit);
    LONG PageStart(IDadSDKDriverC *driver, SimFeederUnit *feeder);
    LONG ForwardTags(IDadSDKDriverC *driver);
    LONG ReadData(IScanDataSink *sink);
    LONG PageFinish(IDadSDKDriverC *driver);
    LONG BatchFinish(IDadSDKDriverC *driver);
    LONG Cancel();

private:
    LONG TakeSheet();
    SimScanSetup FlatbedSetup(IDadSDKDriverC *driver) const;
    SimScanSetup Delivered(const SimScanSetup &turned) const;

    bool batch_ = false;
    bool locked_ = false;
    bool cancelled_ = false;
    LONG unit_ = DOV_UNIT_FEEDER;
    LONG sheets_ = 0;           // sheets taken in this batch
    bool sheetOpen_ = false;
    std::set<LONG> windowsDone_; // windows of the open sheet
    bool pageOpen_ = false;
    LONG window_ = 0;
    SimScanSetup setup_;
    SimSheet sheet_;
    std::unique_ptr<SimPageRenderer> renderer_;
    LONG bytes_ = 0;
    std::vector<BYTE> chunk_; // the rows of one read
};
