// The checks that the random application makes after its steps, each a
// named function that records a failure under its own name: every answer 0
// or an ISIS status that the driver's rules allow (no busy answer to a tag
// message, no bad parameter for a value of the tag's own choice), every
// call within its time, a page as PixMain read it,
// reads and saved entries that come back, a module that unmaps, an end
// that holds nothing, and what the process holds at the end.
#include "random_app.h"

#include <cstdio>

#include "dialog_harness.h"
#include "isis_tags.h"
#include "isisrt_hooks.h"

namespace {

struct MessageRow {
    DWORD message;
    const char *name;
    DWORD limitMs; // the longest a call of it may take
    bool count = false; // a success may answer a count
};

// Tag and choice messages answer at once; the end of a driver, a page and a
// dialog may wait for the product's own time-outs (the drain's is 30 s).
constexpr DWORD kTagMs = 10000, kWaitMs = 45000;
const MessageRow kMessages[] = {
    {PIX_DRV_SETNEXT, "PIX_DRV_SETNEXT", kTagMs},
    {PIX_DRV_SET_DIALOG, "PIX_DRV_SET_DIALOG", kWaitMs},
    {PIX_DRV_ABOUT_DIALOG, "PIX_DRV_ABOUT_DIALOG", kWaitMs},
    {PIX_DRV_AREA_DIALOG, "PIX_DRV_AREA_DIALOG", kWaitMs},
    {PIX_DRV_EXTENDED_DIALOG, "PIX_DRV_EXTENDED_DIALOG", kWaitMs},
    {PIX_TAG_GET_LONG, "PIX_TAG_GET_LONG", kTagMs},
    {PIX_TAG_GET_RATIONAL, "PIX_TAG_GET_RATIONAL", kTagMs},
    {PIX_TAG_GET_ASCII, "PIX_TAG_GET_ASCII", kTagMs},
    {PIX_TAG_GET_LENGTH, "PIX_TAG_GET_LENGTH", kTagMs},
    {PIX_TAG_SET_ASCII, "PIX_TAG_SET_ASCII", kTagMs},
    {PIX_TAG_SET_LONG, "PIX_TAG_SET_LONG", kTagMs},
    {PIX_TAG_SET_RATIONAL, "PIX_TAG_SET_RATIONAL", kTagMs},
    {PIX_TAG_GET_LONG_DEF, "PIX_TAG_GET_LONG_DEF", kTagMs},
    {PIX_TAG_GET_RATIONAL_DEF, "PIX_TAG_GET_RATIONAL_DEF", kTagMs},
    {PIX_TAG_GET_ASCII_DEF, "PIX_TAG_GET_ASCII_DEF", kTagMs},
    {PIX_TAG_SET_DEFAULT, "PIX_TAG_SET_DEFAULT", kTagMs},
    {PIX_TAG_GET_TYPE, "PIX_TAG_GET_TYPE", kTagMs},
    {PIX_TAG_SAVE_FILE, "PIX_TAG_SAVE_FILE", kTagMs},
    {PIX_TAG_RESTORE_FILE, "PIX_TAG_RESTORE_FILE", kTagMs},
    {PIX_TAG_SAVE_FILEEX, "PIX_TAG_SAVE_FILEEX", kTagMs},
    {PIX_TAG_RESTORE_FILEEX, "PIX_TAG_RESTORE_FILEEX", kTagMs},
    {PIX_CHOICE_GET_COUNT, "PIX_CHOICE_GET_COUNT", kTagMs},
    {PIX_CHOICE_GET_LONG, "PIX_CHOICE_GET_LONG", kTagMs},
    {PIX_CHOICE_GET_RATIONAL, "PIX_CHOICE_GET_RATIONAL", kTagMs},
    {PIX_CHOICE_GET_ASCII, "PIX_CHOICE_GET_ASCII", kTagMs},
    {PIX_CHOICE_GET_ASCII_LEN, "PIX_CHOICE_GET_ASCII_LEN", kTagMs},
    {PIX_CHOICE_GET_FLAGS, "PIX_CHOICE_GET_FLAGS", kTagMs},
    {PIX_DRV_NDRIVER, "PIX_DRV_NDRIVER", kWaitMs},
    {PIX_DRV_NSTACK, "PIX_DRV_NSTACK", kTagMs},
    {PIX_DRV_NPAGE, "PIX_DRV_NPAGE", kWaitMs},
    {PIX_DRV_SDRIVER, "PIX_DRV_SDRIVER", kWaitMs},
    {PIX_DRV_EDRIVER, "PIX_DRV_EDRIVER", kWaitMs},
    {PIX_DRV_ESTACK, "PIX_DRV_ESTACK", kWaitMs},
    {PIX_DRV_EPAGE, "PIX_DRV_EPAGE", kWaitMs},
    {PIX_DRV_DATA, "PIX_DRV_DATA", kWaitMs, true},
    {PIX_DRV_SCANAHEADCLEAR, "PIX_DRV_SCANAHEADCLEAR", kWaitMs, true},
    {0, nullptr, kWaitMs},
};

const MessageRow &message_row(DWORD message)
{
    const MessageRow *m = kMessages;
    while (m->name && m->message != message)
        ++m;
    return *m;
}

struct TagName {
    WORD tag;
    const char *name;
};
const TagName kTagNames[] = {
#define RANDOM_APP_TAG_NAME(name, number, type) {number, #name},
    ISIS_TAG_TABLE(RANDOM_APP_TAG_NAME)
#undef RANDOM_APP_TAG_NAME
    {0, nullptr},
};

bool isis_code(LONG code) { return code <= -4000 && code >= -4999; }

// An ISIS code in the high word with the driver's error id in the low word,
// or a unit's answer passed on as it came: the plain code.
bool isis_status(LONG answer) { return isis_code(answer) || (answer < 0 && isis_code(SHORT(HIWORD(DWORD(answer))))); }

std::string hex(LONG value)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
    return text;
}

// Polls `done` for up to `ms`, pumping this thread's messages as an
// application's loop does: a thread that lets the module go as it ends may
// finish just after the call that ended it, and the last holder on this
// thread lets it go once this thread is out of the module's code (at the
// dispatch of a message posted to it).
template <class F> bool within(DWORD ms, F done)
{
    for (DWORD start = GetTickCount();; DialogHarness::Pump(50)) {
        if (done())
            return true;
        if (GetTickCount() - start > ms)
            return false;
    }
}

constexpr DWORD kGraceMs = 3000;

// What the process may gain over a seed: a few handles and objects of
// Wine's own caches, a little memory.
constexpr LONG kMoreHandles = 8, kMoreObjects = 8;
constexpr LONGLONG kMoreHeap = 512 * 1024, kMorePrivate = 4 * 1024 * 1024;

} // namespace

std::string tag_name(WORD tag)
{
    for (const TagName *t = kTagNames; t->name; ++t)
        if (t->tag == tag)
            return std::string(t->name) + "(" + std::to_string(tag) + ")";
    return "tag " + std::to_string(tag);
}

std::string status_text(LONG status)
{
    return status < 0 && !isis_code(status) ? std::to_string(SHORT(HIWORD(DWORD(status)))) : std::to_string(status);
}

const char *message_name(DWORD message)
{
    const MessageRow &m = message_row(message);
    return m.name ? m.name : "a driver message";
}

bool volatile_tag(WORD tag)
{
    switch (tag) {
    case ISIS_TAG_SCAN_AHEAD_PAGES:
    case ISIS_TAG_SCANNER_BUTTON:
    case ISIS_TAG_COUNTER_1:
    case ISIS_TAG_COUNTER_1_REPORTED:
    case ISIS_TAG_COUNTER_2:
    case ISIS_TAG_COUNTER_3:
    case ISIS_TAG_COUNTER_4:
    case ISIS_TAG_JOB_SEP_DETECTED:
    case ISIS_TAG_LAST_PAGE_SIDE:
        return true;
    default:
        return false;
    }
}

bool process_wide_tag(WORD tag) { return tag == ISIS_TAG_CONFIG_1 || tag == ISIS_TAG_DEFAULT_PAGE_SIZE; }

LONG status_code(LONG status)
{
    return status >= 0 ? 0 : isis_code(status) ? status : LONG(SHORT(HIWORD(DWORD(status))));
}

// The tag messages: a tag's value, its type and length, its choice. None
// of them waits for a device, so none answers busy: a set while a scan runs
// is the application's at once. Only a settings file or a named preference
// (through the settings dialog) may be refused as busy then.
bool tag_message(DWORD message)
{
    return (message >= PIX_TAG_GET_LONG && message <= PIX_TAG_GET_TYPE) ||
           (message >= PIX_CHOICE_GET_COUNT && message <= PIX_CHOICE_GET_FLAGS);
}

bool check_answer(App &app, DWORD message, LONG lParam1, LONG answer)
{
    if (tag_message(message) && status_code(answer) == PIX_ERR_DEVICE_BUSY) {
        app.fail("answer-allowed", std::string(message_name(message)) + " (" + tag_name(LOWORD(DWORD(lParam1))) +
                                       ") answered busy (" + status_text(answer) + ")");
        return false;
    }
    if (answer == 0 || isis_status(answer))
        return true;
    // A data message answers the bytes it gave, at most those asked; the
    // clear of a scan ahead the windows it discarded.
    if (message_row(message).count && answer > 0 &&
        (message != PIX_DRV_DATA || answer <= LONG(LOWORD(DWORD(lParam1)))))
        return true;
    app.fail("answers-isis", std::string(message_name(message)) + " (" + tag_name(LOWORD(DWORD(lParam1))) +
                                 ") answered " + hex(answer) + ", neither 0 nor an ISIS status");
    return false;
}

namespace {

// Tags whose unit refuses every set, each with its reason: the choice
// lists the one value it reads, but no message tells an application that
// a set of it is refused.
struct ReadOnly {
    WORD tag;
    const char *reason;
};
const ReadOnly kReadOnly[] = {
    {ISIS_TAG_FEEDER_FIRMWARE_VERSION, "the feeder's firmware names itself"},
    {0, nullptr},
};

bool read_only(WORD tag)
{
    for (const ReadOnly *r = kReadOnly; r->reason; ++r)
        if (r->tag == tag)
            return true;
    return false;
}

} // namespace

bool check_choice_set(App &app, WORD tag, const TagValue &v, const Choice &c, LONG status)
{
    if (read_only(tag))
        return true;
    // A rational range's value drawn is a whole number inside it, maybe
    // off its steps.
    if (c.range() && c.first.type == TIFF_RATIONAL)
        return true;
    if (status_code(status) != PIX_ERR_BAD_PARAMETER)
        return true;
    app.fail("answer-allowed", tag_name(tag) + " := " + v.show() + ", a value of its own choice, answered " +
                                   status_text(status) + " (bad parameter)");
    return false;
}

bool check_time(App &app, DWORD message, DWORD milliseconds)
{
    const DWORD limit = message_row(message).limitMs;
    if (milliseconds <= limit)
        return true;
    app.fail("call-in-time", std::string(message_name(message)) + " took " + std::to_string(milliseconds) +
                                 " ms, more than its " + std::to_string(limit) + " ms");
    return false;
}

bool check_page(App &app, const PageRead &read, const HostPage &page, LONGLONG bytes)
{
    std::string wrong;
    auto same = [&](const char *what, double want, double got) {
        if (want != got)
            wrong += std::string(" ") + what + " read " + std::to_string(LONG(want)) + ", came " +
                     std::to_string(LONG(got)) + ";";
    };
    same("width", read.width, page.width);
    same("length", read.length, page.length);
    same("samples", read.samples, page.samples);
    same("bits", read.bits, page.bits);
    same("xres", read.xres, page.xres);
    same("yres", read.yres, page.yres);
    if (read.compression == 1)
        same("bytes", double(LONGLONG(page.RowBytes()) * page.length), double(bytes));
    if (wrong.empty())
        return true;
    app.fail("page-as-read", std::string(page.back ? "the back" : "the front") + ":" + wrong + " PixMain read " +
                                 read.text());
    return false;
}

bool check_same_reads(App &app, const char *check, const std::string &what, const Reading &before, const Reading &after)
{
    std::string wrong;
    int n = 0;
    for (const auto &b : before) {
        auto a = after.find(b.first);
        const std::string now = a == after.end() ? "(not listed)" : a->second;
        if (now != b.second && n++ < 12)
            wrong += "\n    " + tag_name(b.first) + ": " + b.second + " | " + now;
    }
    if (n == 0)
        return true;
    app.fail(check, std::string(what) + ": " + std::to_string(n) + " reads differ (before | after):" + wrong);
    return false;
}

bool check_same_entries(App &app, const char *what, const SettingsMap &saved, const SettingsMap &again)
{
    const std::string wrong = settings_differences(saved, again);
    if (wrong.empty() && !saved.empty())
        return true;
    app.fail("saved-entries-come-back",
             std::string(what) + (saved.empty() ? ": nothing saved" : ": entries differ (saved | saved again):\n") +
                 wrong);
    return false;
}

bool check_unmapped(App &app)
{
    const std::string &path = app.module_path();
    if (within(kGraceMs, [&] { return GetModuleHandleA(path.c_str()) == nullptr; })) {
        const std::vector<std::string> classes = RegisteredEngineClasses(app.last_module());
        if (classes.empty())
            return true;
        app.fail("classes-unregistered", std::to_string(classes.size()) + " window classes of the freed module, " +
                                             classes.front() + " first");
        return false;
    }
    app.fail("module-unmapped", "DE550.pxn is still mapped after its FreeLibrary");
    return false;
}

bool check_end_holds_nothing(App &app)
{
    LONG objects = 0, blocks = 0, elements = 0, pages = 0;
    const bool none = within(kGraceMs, [&] {
        objects = app.hooks.liveObjects ? app.hooks.liveObjects() : 0;
        blocks = PixTestLiveBlocks();
        elements = PixTestLivePipe(&pages);
        return objects == 0 && blocks == 0 && elements == 0 && pages == 0;
    });
    if (none)
        return true;
    app.fail("end-holds-nothing", "after the end: " + std::to_string(objects) + " objects of the scanner library, " +
                                      std::to_string(blocks) + " blocks of the ISIS run time, " +
                                      std::to_string(elements) + " pipe elements and " + std::to_string(pages) +
                                      " pages alive");
    return false;
}

bool check_holdings(App &app, const Holdings &before, const Holdings &after)
{
    std::string wrong;
    auto bound = [&](const char *what, LONGLONG was, LONGLONG now, LONGLONG more) {
        if (now - was > more)
            wrong += std::string(" ") + what + " " + std::to_string(was) + " -> " + std::to_string(now) + ";";
    };
    bound("handles", before.handles, after.handles, kMoreHandles);
    bound("GDI objects", before.gdiObjects, after.gdiObjects, kMoreObjects);
    bound("windows", before.windows, after.windows, kMoreObjects);
    bound("heap bytes", before.heapBytes, after.heapBytes, kMoreHeap);
    bound("private bytes", before.privateBytes, after.privateBytes, kMorePrivate);
    if (wrong.empty())
        return true;
    app.fail("holdings-bounded", "grown past the bound:" + wrong);
    return false;
}
