// A settings file or a named preference saved and then restored over other
// settings gives back what the application had: every entry of both devices
// (a save right after the restore writes what the first save wrote), every
// PixMain read, and the page scanned after it; after a turned scan
// orientation on each place, after a size set just outside its range and
// after a ScanType that chooses both sides. The installed DE550.pxn runs on
// the simulated scanner; every row starts a driver of its own.
#include "settings_stores.h"

namespace {

const char kA5[] = "A5 - 148 x 210 mm";
const char kA6[] = "A6 - 105 x 148 mm";
const char kB5[] = "B5 (JIS) - 182 x 257 mm";
const char kB6[] = "B6 (JIS) - 128 x 182 mm";

const LONG kPlaces[] = {kAuto, kOnFlatbed, kOnFeeder};

using Row = SettingsStores::RoundTrip;

class RestoreTruth : public SettingsStores {
protected:
    // Each row through each store.
    void run_rows(const std::vector<Row> &rows)
    {
        for (const Row &r : rows)
            for (Store store : {Store::Ini, Store::Callbacks, Store::Preference})
                ASSERT_NO_FATAL_FAILURE(round_trip(r, store));
    }
};

Step page(const char *name)
{
    return [name](OneTruth &t) { t.set_text(ISIS_TAG_PAGE_SIZE, name); };
}

// ScanOrientation 4 (the sheet a quarter turned) or 3, DataOrientation 1:
// saved on Letter (which the driver does not offer turned) and on A5 (which
// it does) and restored over Legal; with 3 also a width of 2 in at 150 dpi,
// restored over A6.
TEST_F(RestoreTruth, TurnedScanOrientation)
{
    std::vector<Row> rows;
    for (LONG p : kPlaces) {
        for (const char *on : {kLetter, kA5}) {
            rows.push_back({std::string("ScanOrientation 4, DataOrientation 1 on ") + on, p, 300,
                            [on](OneTruth &t) {
                                t.set_text(ISIS_TAG_PAGE_SIZE, on);
                                t.set(ISIS_TAG_SCAN_ORIENTATION, 4);
                                t.set(ISIS_TAG_DATA_ORIENTATION, 1);
                            },
                            page(kLegal)});
        }
        rows.push_back({"ScanOrientation 3, DataOrientation 1, ImageWidth 2 in", p, 150,
                        [](OneTruth &t) {
                            t.set(ISIS_TAG_SCAN_ORIENTATION, 3);
                            t.set(ISIS_TAG_DATA_ORIENTATION, 1);
                            t.set(ISIS_TAG_IMAGE_WIDTH, 300);
                        },
                        page(kA6)});
    }
    run_rows(rows);
}

// ImageLength one pixel under the smallest that the range offers: it is
// read as the smallest, and so it comes back.
TEST_F(RestoreTruth, SizeJustOutsideItsRange)
{
    std::vector<Row> rows;
    for (LONG p : kPlaces)
        rows.push_back({"ImageLength 799", p, 400, [](OneTruth &t) { t.set(ISIS_TAG_IMAGE_LENGTH, 799); }, page(kLegal)});
    run_rows(rows);
}

// ScanType 4 picks the feeder's place and both sides: FeederAutomaticOption
// reads duplex, before the save and after the restore over 200 dpi.
TEST_F(RestoreTruth, ScanTypeBothSides)
{
    std::vector<Row> rows;
    for (LONG p : kPlaces)
        rows.push_back({"ScanType 4", p, 300,
                        [](OneTruth &t) {
                            t.set(ISIS_TAG_SCAN_TYPE, 4);
                            EXPECT_EQ(t.get(ISIS_TAG_FEEDER_AUTOMATIC_OPTION), 1) << "ScanType 4 scans both sides";
                        },
                        [](OneTruth &t) { t.set_dpi(200); }, true});
    run_rows(rows);
}

// An area the unit finds itself (AutoDirection, deskew): the page's measure
// comes back as it was saved, also where a rule or the application wrote
// the pixels it already came to; a DataOrientation that AutoDirection keeps
// the driver from taking changes neither device.
TEST_F(RestoreTruth, AutomaticAreas)
{
    Step direction = [](OneTruth &t) {
        t.set_text(ISIS_TAG_PAGE_SIZE, kB5);
        t.set(ISIS_TAG_AUTO_DIRECTION, 1);
    };
    run_rows({{"AutoDirection on B5 (JIS)", kAuto, 100, direction, page(kA6)},
              {"deskew on B6 (JIS), the width set as it reads", kAuto, 200,
               [](OneTruth &t) {
                   t.set(ISIS_TAG_DESKEW, 1);
                   t.set_text(ISIS_TAG_PAGE_SIZE, kB6);
                   t.set(ISIS_TAG_IMAGE_WIDTH, 1007);
               },
               page(kA6)},
              {"AutoDirection, then DataOrientation 2 on B5 (JIS)", kAuto, 150,
               [](OneTruth &t) {
                   t.set(ISIS_TAG_AUTO_DIRECTION, 1);
                   t.set(ISIS_TAG_DATA_ORIENTATION, 2);
                   t.set_text(ISIS_TAG_PAGE_SIZE, kB5);
               },
               [](OneTruth &t) {
                   t.set(ISIS_TAG_DATA_ORIENTATION, 4);
                   t.set_text(ISIS_TAG_PAGE_SIZE, kA6);
               }},
              {"AutoDirection, DataOrientation 4, then the Main Scanner", kAuto, 300,
               [](OneTruth &t) {
                   t.set(ISIS_TAG_AUTO_DIRECTION, 1);
                   t.set(ISIS_TAG_DATA_ORIENTATION, 4);
                   t.set(ISIS_TAG_DOCUMENT_PLACE, kOnFeeder);
               },
               [](OneTruth &t) {
                   t.set(ISIS_TAG_DATA_ORIENTATION, 3);
                   t.set_text(ISIS_TAG_PAGE_SIZE, kA6);
               }}});
}

} // namespace
