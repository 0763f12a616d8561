// Pages with the whole protocol, as an application takes them down the ISIS
// pipe: the next element set, then for each window of the sheet a new
// stack and page, data in chunks of sizes drawn, the end of the page and of
// the stack; sheets in one stack whose pages end with their EPAGE alone,
// with settings changed between sides and sheets; a page cancelled
// part-way by an early end; sheets scanned ahead and cleared. Every whole
// window is checked against what PixMain read at its run's start.
#include "random_app.h"

#include <cstdio>
#include <utility>

#include "isis_tags.h"
#include "pix_args.h"

namespace {

constexpr LONGLONG kLargestPage = 6 * 1024 * 1024; // larger pages are taken at a lower resolution
constexpr LONG kPlaceFlatbed = 1;
// ScanType values, and bits of the Feeder tag: both units, a feeder that
// senses paper.
constexpr LONG kScanTypeAuto = 0, kScanTypeDuplex = 4, kScanTypeDuplexBackFirst = 5;
constexpr LONG kBothUnits = 0x3, kSensesPaper = 0x10000;

LONG code_of(LONG status)
{
    return status >= 0 ? 0 : status >= -0xFFFF ? status : LONG(SHORT(HIWORD(DWORD(status))));
}

double rational(App &app, WORD tag)
{
    LONG pair[2] = {0, 0};
    return app.call(PIX_TAG_GET_RATIONAL, tag, ptr(pair)) == 0 && pair[1] ? double(pair[0]) / pair[1] : 0;
}

// A page too large for the run's pace is taken at the largest resolution
// of the choice that keeps it small enough.
void fit_page(App &app, PageRead *read)
{
    if (read->bytes() <= kLargestPage || read->xres <= 0)
        return;
    const Choice c = app.choice(ISIS_TAG_XRESOLUTION);
    TagValue best;
    double bestDpi = 0;
    for (const TagValue &v : c.items) {
        const double dpi = v.den ? double(v.num) / v.den : 0;
        const double scale = dpi / read->xres;
        if (dpi > bestDpi && dpi > 0 && double(read->bytes()) * scale * scale <= double(kLargestPage)) {
            best = v;
            bestDpi = dpi;
        }
    }
    if (bestDpi <= 0)
        return;
    app.note("the page of " + std::to_string(read->bytes() / 1024) + " KB taken at " + std::to_string(LONG(bestDpi)) +
             " dpi");
    app.set(ISIS_TAG_XRESOLUTION, best);
    app.set(ISIS_TAG_YRESOLUTION, best);
    *read = page_read(app);
}

// The windows of a sheet as PixMain tells them: both sides when the feeder
// delivers with its automatic option (duplex) on.
int sides(App &app)
{
    const LONG place = app.get_long_or(ISIS_TAG_DOCUMENT_PLACE, kPlaceFlatbed);
    return place != kPlaceFlatbed && app.get_long_or(ISIS_TAG_FEEDER_AUTOMATIC_OPTION, 0) == 1 ? 2 : 1;
}

std::vector<WORD> chunk_sizes(Rng &rng)
{
    static const WORD sizes[] = {65535, 16384, 4096, 1024, 777};
    std::vector<WORD> out;
    for (int i = 0; i < 2; ++i)
        out.push_back(rng.chance(70) ? sizes[rng.below(5)] : WORD(rng.between(100, 65535)));
    return out;
}

// One window: answers true when it came whole. `cancelAfter` >= 0 ends the
// page early after that many data messages. With `ownStack` the window has
// a stack of its own (NSTACK before, ESTACK after); else the caller's stack
// holds it and the page ends with its EPAGE alone.
bool take_window(App &app, Rng &rng, HostPipe &pipe, const PageRead &read, LONG cancelAfter, bool ownStack = true)
{
    PIXNEXTELEMENT record = {};
    pipe.BeginWindow();
    auto end_stack = [&] { return ownStack ? status_text(app.call(PIX_DRV_ESTACK, 0, 0)) : std::string("-"); };
    LONG status = ownStack ? app.call(PIX_DRV_NSTACK, 0, ptr(&record)) : 0;
    if (status == 0)
        status = app.call(PIX_DRV_NPAGE, 0, ptr(&record));
    if (status != 0) {
        app.note("no page: " + status_text(status));
        end_stack();
        return false;
    }
    const std::vector<WORD> sizes = chunk_sizes(rng);
    std::vector<BYTE> buffer(65535);
    const LONGLONG most = read.bytes() * 2 + 1024 * 1024;
    for (LONG calls = 0;; ++calls) {
        if (calls == cancelAfter) {
            const std::string epage = status_text(app.call(PIX_DRV_EPAGE, 0, 0));
            app.note("cancelled after " + std::to_string(calls) + " chunks: EPAGE " + epage + ", ESTACK " +
                     end_stack());
            return false;
        }
        status = app.call(PIX_DRV_DATA, sizes[size_t(calls) % sizes.size()], ptr(buffer.data()));
        if (status > 0 && pipe.byteCount <= most)
            continue;
        if (code_of(status) == PIX_ERR_END_OF_ZONE)
            break;
        if (status == 0)
            app.fail("data-gives-bytes", "PIX_DRV_DATA answered 0 with the page under way");
        else if (status > 0)
            app.fail("page-ends", "more than " + std::to_string(most) + " bytes for a page read as " + read.text());
        else
            app.note("PIX_DRV_DATA failed: " + status_text(status));
        app.call(PIX_DRV_EPAGE, 0, 0);
        end_stack();
        return false;
    }
    const LONG epage = app.call(PIX_DRV_EPAGE, 0, 0);
    const std::string estack = end_stack();
    HostPage &page = pipe.Page();
    page.back = pipe.lastWindow == -1;
    char text[160];
    snprintf(text, sizeof text, "%s %ld x %ld, %ld x %ld bits, %.0f dpi, chunks %u/%u, ends %s/%s",
             page.back ? "back" : "front", long(page.width), long(page.length), long(page.samples), long(page.bits),
             page.xres, unsigned(sizes[0]), unsigned(sizes[1]), status_text(epage).c_str(), estack.c_str());
    app.note(text);
    return check_page(app, read, page, pipe.byteCount);
}

// The pages (windows) a run scans, -1 for no end. The driver counts a side
// as a page and takes both sides of a sheet in one run only when PixMain
// reads a duplex scan type: on the Auto place each side is a run of its
// own. The flatbed's run is its one page, so is the Auto place's when the
// feeder cannot sense paper; a run that scans ahead takes the most pages
// it was started for, else one sheet.
LONG run_pages(App &app, bool ahead)
{
    if (app.get_long_or(ISIS_TAG_DOCUMENT_PLACE, kPlaceFlatbed) == kPlaceFlatbed)
        return 1;
    const LONG type = app.get_long_or(ISIS_TAG_SCAN_TYPE, kScanTypeAuto);
    const LONG feeder = app.get_long_or(ISIS_TAG_FEEDER, 0);
    if (type == kScanTypeAuto && (feeder & kBothUnits) == kBothUnits && !(feeder & kSensesPaper))
        return 1;
    const bool duplex = type == kScanTypeDuplex || type == kScanTypeDuplexBackFirst;
    const LONG most = app.get_long_or(ISIS_TAG_SCAN_AHEAD_MAX_PAGES, 1);
    LONG pages = !ahead ? 1 : most <= 0 ? -1 : most;
    if (duplex && pages > 0 && pages % 2)
        ++pages;
    return pages;
}

// The run that the next page is of: the one under way, else a new one at
// what PixMain reads now (a page too large for the run's pace taken at a
// lower resolution first).
Run run_begin(App &app)
{
    if (app.run.on)
        return app.run;
    Run run;
    run.on = true;
    run.read = page_read(app);
    fit_page(app, &run.read);
    run.windows = sides(app);
    run.ahead = app.get_long_or(ISIS_TAG_SCAN_AHEAD, 0) != 0;
    run.left = run_pages(app, run.ahead);
    app.note("a run of " + (run.left < 0 ? std::string("every page") : std::to_string(run.left) + (run.left == 1 ? " page" : " pages")) + ":");
    app.run = run;
    return run;
}

// After a window of the run: one that did not come whole ended the run
// (its early end or failure drained the scan); one that did is a page of
// the run's, and the run ends with its last.
void run_after_window(App &app, bool whole)
{
    if (!whole || (app.run.left > 0 && --app.run.left == 0))
        app.run = {};
}

// The sheet's windows down the pipe, each checked against its run's start:
// answers the windows taken whole. `cancelWindow` >= 0 cancels that window
// after `cancelAfter` chunks.
int take_sheet(App &app, Rng &rng, int windows, int cancelWindow, LONG cancelAfter)
{
    HostPipe pipe;
    pipe.keepBytes = false;
    const PIXNEXTELEMENT next = {HostPipe::Entry, 0, &pipe, 0};
    app.call(PIX_DRV_SETNEXT, ptr(&next), 0);
    int whole = 0;
    for (int w = 0; w < windows && !app.failed(); ++w) {
        const PageRead read = run_begin(app).read;
        const bool taken = take_window(app, rng, pipe, read, w == cancelWindow ? cancelAfter : -1);
        run_after_window(app, taken);
        if (!taken)
            break;
        ++whole;
    }
    const PIXNEXTELEMENT none = {};
    app.call(PIX_DRV_SETNEXT, ptr(&none), 0);
    return whole;
}

LONG images(App &app) { return app.hooks.images ? app.hooks.images(0, nullptr) : 0; }

void clear_ahead(App &app)
{
    app.note("SCANAHEADCLEAR -> " + status_text(app.call(PIX_DRV_SCANAHEADCLEAR, 0, 0)));
    app.run = {};
}

// A sheet ends the batch: with scan-ahead on, its clear as an application
// sends it after its last page.
void end_batch(App &app)
{
    if (app.get_long_or(ISIS_TAG_SCAN_AHEAD, 0) != 0)
        clear_ahead(app);
}

// Sheets as an application takes them that ends each page with its EPAGE
// alone: one stack for them all, ended after the last, and now and then a
// setting changed between the sides of a sheet and between sheets. The
// change is PixMain's at once, but each page is as its run's start read.
void pages_in_one_stack(App &app, Rng &rng)
{
    HostPipe pipe;
    pipe.keepBytes = false;
    const PIXNEXTELEMENT next = {HostPipe::Entry, 0, &pipe, 0};
    app.call(PIX_DRV_SETNEXT, ptr(&next), 0);
    PIXNEXTELEMENT record = {};
    const LONG status = app.call(PIX_DRV_NSTACK, 0, ptr(&record));
    app.note("one stack: NSTACK -> " + status_text(status));
    bool ahead = app.run.on && app.run.ahead;
    for (int sheets = rng.between(1, 3); status == 0 && sheets > 0 && !app.failed(); --sheets) {
        app.paper();
        const Run run = run_begin(app);
        ahead = ahead || run.ahead;
        int whole = 0;
        for (int w = 0; w < run.windows && !app.failed(); ++w) {
            if (w > 0 && rng.chance(50)) {
                app.note("between the sides:");
                change_saved_setting(app, rng);
            }
            const PageRead read = run_begin(app).read;
            const bool taken = take_window(app, rng, pipe, read, -1, false);
            run_after_window(app, taken);
            if (!taken)
                break;
            ++whole;
        }
        if (whole < run.windows)
            break;
        if (sheets > 1 && rng.chance(60)) {
            app.note("between the sheets:");
            change_saved_setting(app, rng);
        }
    }
    if (status == 0)
        app.note("ESTACK -> " + status_text(app.call(PIX_DRV_ESTACK, 0, 0)));
    if (ahead || app.run.on)
        clear_ahead(app);
    app.run = {};
    const PIXNEXTELEMENT none = {};
    app.call(PIX_DRV_SETNEXT, ptr(&none), 0);
}

} // namespace

PageRead page_read(App &app)
{
    PageRead r;
    r.width = app.get_long_or(ISIS_TAG_IMAGE_WIDTH, -1);
    r.length = app.get_long_or(ISIS_TAG_IMAGE_LENGTH, -1);
    r.samples = app.get_long_or(ISIS_TAG_SAMPLES_PER_PIXEL, -1);
    r.bits = app.get_long_or(ISIS_TAG_BITS_PER_SAMPLE, -1);
    r.compression = app.get_long_or(ISIS_TAG_COMPRESSION, 1);
    r.xres = rational(app, ISIS_TAG_XRESOLUTION);
    r.yres = rational(app, ISIS_TAG_YRESOLUTION);
    return r;
}

std::string PageRead::text() const
{
    char out[128];
    snprintf(out, sizeof out, "%ld x %ld, %ld x %ld bits, %.0f x %.0f dpi, compression %ld", long(width),
             long(length), long(samples), long(bits), xres, yres, long(compression));
    return out;
}

// One sheet, whole: each window as PixMain read it at its run's start, and
// as many images from the unit as windows taken. Now and then sheets in
// one stack instead.
void act_page(App &app, Rng &rng)
{
    if (Rng(rng).chance(25)) {
        pages_in_one_stack(app, rng);
        return;
    }
    app.paper();
    const Run run = run_begin(app);
    const int windows = run.windows;
    const bool ahead = run.ahead || app.get_long_or(ISIS_TAG_SCAN_AHEAD, 0) != 0;
    const LONG before = images(app);
    const int whole = take_sheet(app, rng, windows, -1, -1);
    end_batch(app);
    const LONG delivered = images(app) - before;
    if (!app.failed() && !ahead && !app.concurrent() && whole == windows && delivered != windows)
        app.fail("sheet-as-read", std::to_string(delivered) + " images delivered for a sheet of " +
                                      std::to_string(windows) + " windows as PixMain read it");
}

// A sheet whose page is ended part-way: after none or a few chunks.
void act_page_cancelled(App &app, Rng &rng)
{
    app.paper();
    const Run run = run_begin(app);
    const int windows = run.windows;
    take_sheet(app, rng, windows, rng.below(windows), rng.below(6));
    if (rng.chance(50))
        clear_ahead(app);
}

// Scan-ahead on for two to four sheets, a save now and then between them
// (whole, or refused as busy with nothing written), then the clear; after
// it a save is whole again, and scan-ahead is as it was.
void act_pages_ahead(App &app, Rng &rng)
{
    const LONG was = app.get_long_or(ISIS_TAG_SCAN_AHEAD, 0);
    set_noted(app, ISIS_TAG_SCAN_AHEAD, TagValue::of_long(1));
    const Choice most = app.choice(ISIS_TAG_SCAN_AHEAD_MAX_PAGES);
    if (most.ok())
        set_noted(app, ISIS_TAG_SCAN_AHEAD_MAX_PAGES, value_of_choice(most, rng));
    app.paper();
    for (int sheets = rng.between(2, 4); sheets > 0 && !app.failed(); --sheets) {
        const Run run = run_begin(app);
        const int whole = take_sheet(app, rng, run.windows, -1, -1);
        if (whole < run.windows)
            break;
        if (rng.chance(30)) {
            SettingsMap saved;
            const LONG status = app.call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&settings_map_writer)),
                                         ptr(&saved));
            app.note("a save between sheets -> " + status_text(status) + ", " + std::to_string(saved.size()) +
                     " entries");
            if ((status == 0) == saved.empty())
                app.fail("busy-or-whole", "a save while the scan runs ahead answered " + status_text(status) +
                                              " with " + std::to_string(saved.size()) + " entries written");
        }
    }
    clear_ahead(app);
    SettingsMap after;
    const LONG status =
        app.call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&settings_map_writer)), ptr(&after));
    if (status != 0 || after.empty())
        app.fail("clear-ends-the-run", "a save after the clear answered " + status_text(status) + " with " +
                                           std::to_string(after.size()) + " entries");
    set_noted(app, ISIS_TAG_SCAN_AHEAD, TagValue::of_long(was));
}

namespace {

// The application's element, which starts the end from inside the data
// message that passes it the first data once it is armed.
struct EndingElement {
    HostPipe pipe;
    Ender *armed = nullptr;

    static LONG WINAPI Entry(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
    {
        auto *e = static_cast<EndingElement *>(handle);
        if (message == PIX_DRV_DATA && e->armed)
            std::exchange(e->armed, nullptr)->start();
        const LONG status = HostPipe::Entry(&e->pipe, message, lParam1, lParam2);
        // The pipe's next levels are this element again.
        if ((message == PIX_DRV_NSTACK || message == PIX_DRV_NPAGE || message == PIX_DRV_NZONE) && lParam2)
            *reinterpret_cast<PIXNEXTELEMENT *>(lParam2) = {Entry, 0, e, 0};
        return status;
    }
};

} // namespace

void page_ended_elsewhere(App &app, Rng &rng, Ender &ender, bool inData)
{
    app.paper();
    const PageRead read = run_begin(app).read;
    EndingElement element;
    element.pipe.keepBytes = false;
    const PIXNEXTELEMENT next = {EndingElement::Entry, 0, &element, 0};
    app.call(PIX_DRV_SETNEXT, ptr(&next), 0);
    element.pipe.BeginWindow();
    PIXNEXTELEMENT record = {};
    LONG status = app.call(PIX_DRV_NSTACK, 0, ptr(&record));
    if (status == 0)
        status = app.call(PIX_DRV_NPAGE, 0, ptr(&record));
    const LONG chunks = rng.below(5);
    const std::vector<WORD> sizes = chunk_sizes(rng);
    std::vector<BYTE> buffer(65535);
    LONG calls = 0;
    for (; status == 0 || status > 0; ++calls) {
        if (calls == chunks) {
            if (!inData)
                break;
            element.armed = &ender;
        }
        status = app.call(PIX_DRV_DATA, sizes[size_t(calls) % sizes.size()], ptr(buffer.data()));
        if (ender.started())
            break;
        if (status == 0) {
            app.fail("data-gives-bytes", "PIX_DRV_DATA answered 0 with the page under way");
            break;
        }
    }
    const bool inside = ender.started();
    if (status == 0 && inside)
        app.fail("data-gives-bytes", "PIX_DRV_DATA that ran through the end answered 0");
    element.armed = nullptr;
    ender.start();
    app.note(std::string("the end ") + (inside ? "inside data message " : "after chunk ") + std::to_string(calls) +
             " of a page read as " + read.text() + (status < 0 ? ", the last answer " + status_text(status) : ""));
    ender.wait(true);
}
