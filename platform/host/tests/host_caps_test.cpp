// The host against a feeder without duplex. The library rewrites the
// driver's capability rows for the first driver of the process: this
// program's first driver sees the rows the test sets.
#include "host_fixture.h"

namespace {

// The scan-type capability row, and its default value without the duplex bit (7).
constexpr LONG kScanTypeRow = 11100;
constexpr LONG kScanTypesWithoutDuplex = 7357 & ~0x80;

// The driver takes ScanType duplex (its list is fixed) and then delivers
// fronts only: the missing back of the one sheet fails the run, and its
// front is kept.
TEST_F(HostScan, DuplexFromAFeederWithoutItFailsAtTheBack)
{
    CheckEnd({"duplex the feeder does not have", 1, 0,
              [](HostScan &t) {
                  t.hooks.setSDKDef(kScanTypeRow, kScanTypesWithoutDuplex);
                  t.options.settings.duplex = true;
              },
              HOST_EXIT_FAILED, "sheet 1 back: PIX_DRV_NPAGE failed with -4401: No paper in the feeder",
              {"page1-front.tif"}, 1});
}

} // namespace
