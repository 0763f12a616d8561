// The random application's hold on the installed module and its driver:
// the load, the driver's create, start and end, the free, every PixMain
// call timed and its answer checked, the tag list and the reads, and the
// step lines with the watchdog that reports a call that does not come back.
#include "random_app.h"

#include <cstdio>
#include <utility>

#include "loaded_module.h"
#include "pix_args.h"

namespace {

constexpr LONG kSheets = 50;        // in the feeder's tray before every page
constexpr DWORD kHungMs = 120000;   // a call this long has hung: the run ends
// The oldest line is dropped beyond this count; a report made in mid-step adds the unfinished
// line, so it can show one more.
constexpr size_t kLinesKept = 16;   // step lines a report shows
// Goes to the module in the index half of the tag argument; the buffer itself is one byte longer.
constexpr WORD kAsciiRead = 512;    // buffer length of a text read

LONG software_status() { return status_of(PIX_ERR_SOFTWARE); }

} // namespace

// ---- draws ----

uint64_t Rng::next()
{
    // The state moves by an odd constant, so it takes all 2^64 values before it repeats, and a
    // seed of 0 serves as well as another. The shifts and multiplications below then make
    // neighbouring states give unrelated draws.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Gives each step a generator of its own, so step 451 draws the same action and values whether
// steps 1 to 450 ran before it or not. Replay and shrinking depend on this: a draw must not carry
// over from one step to the next.
uint64_t step_seed(uint64_t seed, int step)
{
    Rng r(seed * 0x100000001B3ull + uint64_t(step));
    return r.next();
}

// A rational is shown as it is held, not reduced: 600/2 stays "600/2", which differs from "300/1".
std::string TagValue::show() const
{
    switch (type) {
    case TIFF_ASCII: return "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\"";
    case TIFF_RATIONAL: return std::to_string(num) + "/" + std::to_string(den);
    default: return std::to_string(num);
    }
}

// ---- the application ----

DWORD WINAPI app_watchdog(LPVOID context)
{
    static_cast<App *>(context)->watch();
    return 0;
}

App::App(uint64_t seed, ActionSet set)
    : m_ownHarness(std::make_unique<DialogHarness>([](HWND dialog, const std::string &name) {
          // Unless a step directs the harness otherwise, a dialog is cancelled as it opens, so
          // that none waits for a user.
          if (name != "EXTENDEDDIALOG")
              PressButton(dialog, IDCANCEL);
      })),
      harness(*m_ownHarness), m_seed(seed), m_set(set), m_path(installed_driver())
{
    // A box that asks (a preference saved again under its name) is answered yes.
    harness.answer = [](const HarnessBox &box) { return box.text.find("Do you want") != std::string::npos ? IDYES : IDOK; };
    // Started last, since the thread reads this object's members at once.
    m_watchdog = CreateThread(nullptr, 0, app_watchdog, this, 0, nullptr);
}

// The App for a driver on a second thread. It borrows the owner's harness and entry point and
// starts no watchdog, because the owner's watches its calls too. The owner must outlive it, and it
// needs new_driver() before any call().
App::App(App &owner)
    : harness(owner.harness), m_owner(&owner), m_seed(owner.m_seed), m_set(owner.m_set), m_path(owner.m_path),
      m_lastModule(owner.m_lastModule), m_pixMain(owner.m_pixMain), m_step(owner.m_step)
{
    m_selection = owner.m_selection;
}

App::~App()
{
    // The module and the watchdog are the owner's to release; a driver still running here is not
    // ended.
    if (m_owner)
        return;
    // The driver ends while its code is still mapped, and before the watchdog stops, so that an
    // end that hangs is still reported.
    if (m_module) {
        end_driver();
        FreeLibrary(m_module);
    }
    // The watchdog looks at this flag between sleeps of 500 ms, so the wait can last about that
    // long. It must be over before the members the thread reads are destroyed.
    m_stop = true;
    if (m_watchdog) {
        WaitForSingleObject(m_watchdog, INFINITE);
        CloseHandle(m_watchdog);
    }
}

void App::CallWatch::begin(DWORD m)
{
    // Message and start time are written before `in`, which the watchdog tests first; the other
    // way round it could measure a new call from an old start.
    message = m;
    start = GetTickCount();
    in = true;
}

// Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool App::CallWatch::hung(DWORD ms) const { return in && GetTickCount() - start >= ms; }

// A call that has not come back (of this thread, of the second thread's
// driver or an end from another thread): the report, then the process
// ends, as a fault ends it.
void App::watch()
{
    while (!m_stop) {
        Sleep(500);
        // Loaded once, so that the null test and the uses below see the same pointer.
        App *second = m_second.load();
        const CallWatch *hung = m_call.hung(kHungMs)         ? &m_call
                                : m_elsewhere.hung(kHungMs)  ? &m_elsewhere
                                : second && second->m_call.hung(kHungMs) ? &second->m_call
                                                                         : nullptr;
        if (!hung)
            continue;
        const char *where = hung == &m_call ? "" : hung == &m_elsewhere ? " (from another thread)" : " (the second thread's driver)";
        std::string detail = "message " + std::string(message_name(hung->message)) + where +
                             " has not come back after " + std::to_string(kHungMs / 1000) + " s";
        // The thread that hangs does not hold this lock, as the step functions release it before
        // any message is sent. The members are read directly below because last_steps() and
        // steps_run() would take the same lock again.
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> lines = m_lines;
        lines.push_back(m_line);
        const std::string report = failure_report(m_seed, m_set, m_step, "call-in-time", detail, lines, m_run);
        fprintf(stdout, "\n%s", report.c_str());
        fflush(stdout);
        // Ends the process without destructors or exit handlers, which could wait on the stuck
        // call. Nothing flushes the output after this, hence the fflush above.
        TerminateProcess(GetCurrentProcess(), 3);
    }
}

bool App::load()
{
    m_module = LoadLibraryA(m_path.c_str());
    if (!m_module) {
        fail("module-loads", m_path + ": error " + std::to_string(GetLastError()));
        return false;
    }
    // Stays set after the module is freed or given up, when m_module is null.
    m_lastModule = m_module;
    m_pixMain = reinterpret_cast<PIXMAINPROC>(reinterpret_cast<void *>(GetProcAddress(m_module, "PixMain")));
    if (!m_pixMain) {
        fail("module-loads", "no PixMain");
        return false;
    }
    return new_driver();
}

bool App::new_driver()
{
    // The entry point goes in as the first item and the driver's block comes back in the third.
    // Both pass through 32-bit values, so this holds only where pointers are 32 bits wide.
    DWORD record[4] = {DWORD(reinterpret_cast<UINT_PTR>(m_pixMain)), 0, 0, 0};
    // Sent with send(), since call() refuses to work without a block and there is none yet.
    LONG status = send(nullptr, PIX_DRV_NDRIVER, 0, ptr(record));
    if (status != 0) {
        fail("driver-starts", "PIX_DRV_NDRIVER answered " + std::to_string(status));
        return false;
    }
    m_block = reinterpret_cast<LPVOID>(UINT_PTR(record[2]));
    run = {};
    status = call(PIX_DRV_SDRIVER, 0, 0);
    // The error code is the signed high word of the status: 0xFFF60000 gives 0xFFF6, which is -10.
    // Only this one error, with a selection known, earns a second try.
    if (LONG(SHORT(HIWORD(DWORD(status)))) == PIX_ERR_NOT_CONFIGURED && !m_selection.empty()) {
        // The configure step's dialog, cancelled here.
        if (!pick_scanner_again()) {
            fail("driver-starts", "PIX_DRV_SDRIVER answered " + std::to_string(status) + " with the device selection \"" +
                                      m_selection + "\" that started before");
            return false;
        }
        status = call(PIX_DRV_SDRIVER, 0, 0);
    }
    if (status != 0) {
        fail("driver-starts", "PIX_DRV_SDRIVER answered " + std::to_string(status));
        return false;
    }
    if (m_selection.empty()) {
        TagValue selection;
        if (get(ISIS_TAG_CONFIG_1, &selection))
            m_selection = selection.text;
    }
    read_tags();
    paper();
    return true;
}

// True only if the selection now differs from the kept one and was set back. With the same
// selection a second start would meet the same state, so the caller fails instead. Whether the set
// was accepted shows in the answer to that second start.
bool App::pick_scanner_again()
{
    TagValue now;
    if (m_selection.empty() || !get(ISIS_TAG_CONFIG_1, &now) || now.text == m_selection)
        return false;
    note("the device selection \"" + now.text + "\" picked again as \"" + m_selection + "\"");
    set(ISIS_TAG_CONFIG_1, TagValue::of_text(m_selection));
    return true;
}

LONG App::end_here()
{
    const LONG status = call(PIX_DRV_EDRIVER, 0, 0);
    // Dropped whatever the answer, so that no later message reaches a driver that was told to end.
    m_block = nullptr;
    run = {};
    if (status != 0)
        fail("end-answers-0", "PIX_DRV_EDRIVER answered " + std::to_string(status));
    return status;
}

// Does nothing without a driver, so free_module() and the destructor can call it after a step has
// already ended one.
void App::end_driver()
{
    if (!m_block)
        return;
    end_here();
    check_end_holds_nothing(*this);
}

// Hands the module to the caller, who must free it; free_module() and the destructor then leave it
// alone. With the entry point cleared, a later send() records a failure instead of calling into
// code that may be gone.
HMODULE App::give_up_module()
{
    m_pixMain = nullptr;
    return std::exchange(m_module, nullptr);
}

// Runs on a thread other than the App's. The entry point and block come as arguments because
// give_up_module() clears the App's own entry point. The call bypasses send() and has a watch of
// its own, so m_depth and m_call stay with the App's thread.
LONG App::end_from_this_thread(PIXMAINPROC pixMain, LPVOID block)
{
    m_elsewhere.begin(PIX_DRV_EDRIVER);
    const DWORD start = GetTickCount();
    const LONG status = pixMain(block, PIX_DRV_EDRIVER, 0, 0);
    m_elsewhere.in = false;
    check_time(*this, PIX_DRV_EDRIVER, GetTickCount() - start);
    check_answer(*this, PIX_DRV_EDRIVER, 0, status);
    if (status != 0)
        fail("end-answers-0", "PIX_DRV_EDRIVER from another thread answered " + std::to_string(status));
    return status;
}

// Called once the end from the other thread is over. If the module was freed too, it may take up
// to 3 seconds of pumped messages to unmap; GetModuleHandleA adds no reference, so the asking does
// not keep it loaded.
void App::after_end_elsewhere(bool freed)
{
    if (!freed) {
        check_end_holds_nothing(*this);
        return;
    }
    // A window cut loose goes at this thread's next messages, and the module with it.
    for (const DWORD start = GetTickCount(); GetModuleHandleA(m_path.c_str()) && GetTickCount() - start < 3000;)
        DialogHarness::Pump(20);
    check_unmapped(*this);
}

// Keeps the two drivers' files apart: "a.tif" becomes "second_a.tif" for the borrowed App.
std::string App::own_file(const char *name) const { return (m_owner ? "second_" : "") + std::string(name); }

void App::take_second(App &second)
{
    for (const Failure &f : second.failures())
        fail(f.check.c_str(), "the second thread's driver: " + f.detail);
    std::string line;
    {
        // Released before note() takes this App's own lock, so the two are not held together.
        std::lock_guard<std::mutex> hold(second.m_lock);
        line = second.m_line;
    }
    note("second thread {" + line + " }");
}

void App::free_module()
{
    end_driver();
    if (!m_module)
        return;
    FreeLibrary(m_module);
    m_module = nullptr;
    m_pixMain = nullptr;
    check_unmapped(*this);
}

// ---- PixMain ----

LONG App::send(LPVOID block, DWORD message, LONG lParam1, LONG lParam2)
{
    if (!m_pixMain) {
        fail("driver-starts", "a message without a module: " + std::string(message_name(message)));
        return software_status();
    }
    // A message can be sent while another is still in PixMain. Only the outermost one sets and
    // clears the watch; otherwise the return of an inner call would leave the outer one unwatched.
    const bool outer = m_depth++ == 0;
    const DWORD start = GetTickCount();
    if (outer)
        m_call.begin(message);
    const LONG answer = m_pixMain(block, message, lParam1, lParam2);
    if (outer)
        m_call.in = false;
    --m_depth;
    check_time(*this, message, GetTickCount() - start);
    check_answer(*this, message, lParam1, answer);
    return answer;
}

LONG App::call(DWORD message, LONG lParam1, LONG lParam2)
{
    if (!m_block) {
        fail("driver-starts", "a message without a driver: " + std::string(message_name(message)));
        return software_status();
    }
    return send(m_block, message, lParam1, lParam2);
}

// The message follows the type of the value, not that of the tag, so a step can send a tag a value
// of another type.
LONG App::set(WORD tag, const TagValue &v, WORD index)
{
    switch (v.type) {
    case TIFF_ASCII: return call(PIX_TAG_SET_ASCII, tag_arg(tag, index), ptr(v.text.c_str()));
    case TIFF_RATIONAL: {
        const LONG pair[2] = {v.num, v.den};
        return call(PIX_TAG_SET_RATIONAL, tag_arg(tag, index), ptr(pair));
    }
    default: return call(PIX_TAG_SET_LONG, tag_arg(tag, index), v.num);
    }
}

bool App::get(WORD tag, TagValue *v, LONG *status)
{
    LONG answer = 0;
    v->type = type_of(tag);
    switch (v->type) {
    case TIFF_ASCII: {
        // Zeroed and one byte longer than the length told, so the text stays terminated even if
        // all 512 bytes are filled.
        char text[kAsciiRead + 1] = {0};
        answer = call(PIX_TAG_GET_ASCII, tag_arg(tag, kAsciiRead), ptr(text));
        v->text = text;
        break;
    }
    case TIFF_RATIONAL: {
        LONG pair[2] = {0, 0};
        answer = call(PIX_TAG_GET_RATIONAL, tag, ptr(pair));
        v->num = pair[0];
        v->den = pair[1];
        break;
    }
    default: answer = call(PIX_TAG_GET_LONG, tag, ptr(&v->num)); break;
    }
    if (status)
        *status = answer;
    return answer == 0;
}

LONG App::get_long_or(WORD tag, LONG fallback)
{
    LONG value = 0;
    return call(PIX_TAG_GET_LONG, tag, ptr(&value)) == 0 ? value : fallback;
}

// Whole dots per inch, as 600/2 gives 300; 0 means the read was refused or the denominator was not
// positive.
LONG App::dpi()
{
    LONG pair[2] = {0, 0};
    return call(PIX_TAG_GET_RATIONAL, ISIS_TAG_XRESOLUTION, ptr(pair)) == 0 && pair[1] > 0 ? pair[0] / pair[1] : 0;
}

// A refusal becomes text with its error code, so a tag that starts or stops answering changes a
// reading like any other value.
std::string App::value_text(WORD tag)
{
    TagValue v;
    LONG status = 0;
    if (!get(tag, &v, &status))
        return "(refused, " + std::to_string(SHORT(HIWORD(DWORD(status)))) + ")";
    return v.show();
}

// Flags and count are read first; if either is refused, the choice comes back with that status and
// no entries.
Choice App::choice(WORD tag)
{
    Choice c;
    c.status = call(PIX_CHOICE_GET_FLAGS, tag, ptr(&c.flags));
    if (c.status == 0)
        c.status = call(PIX_CHOICE_GET_COUNT, tag, ptr(&c.count));
    if (c.status != 0)
        return c;
    const WORD type = type_of(tag);
    auto entry = [&](WORD index, TagValue *v) {
        v->type = type;
        if (type == TIFF_ASCII) {
            WORD length = 0;
            if (call(PIX_CHOICE_GET_ASCII_LEN, tag_arg(tag, index), ptr(&length)) != 0)
                return false;
            // The zeroed spare room keeps the text terminated whether or not the length counts the
            // final null.
            std::vector<char> text(size_t(length) + 64, '\0');
            if (call(PIX_CHOICE_GET_ASCII, tag_arg(tag, index), ptr(text.data())) != 0)
                return false;
            v->text = text.data();
            return true;
        }
        if (type == TIFF_RATIONAL) {
            LONG pair[2] = {0, 1};
            const bool ok = call(PIX_CHOICE_GET_RATIONAL, tag_arg(tag, index), ptr(pair)) == 0;
            v->num = pair[0];
            v->den = pair[1];
            return ok;
        }
        return call(PIX_CHOICE_GET_LONG, tag_arg(tag, index), ptr(&v->num)) == 0;
    };
    // A range has its first, last and step in place of items, and one refused part spoils the
    // whole choice.
    if (c.range()) {
        if (!entry(PIX_CHOICE_FIRST, &c.first) || !entry(PIX_CHOICE_LAST, &c.last) ||
            !entry(PIX_CHOICE_STEP, &c.step))
            c.status = software_status();
        return c;
    }
    // A refused entry is left out, so items can be shorter than count and its positions need not
    // match the module's indexes.
    for (WORD i = 0; i < c.count && i < 400; ++i) {
        TagValue v;
        if (entry(i, &v))
            c.items.push_back(v);
    }
    return c;
}

Reading App::reading()
{
    Reading r;
    for (WORD tag : m_tags)
        if (!volatile_tag(tag))
            r[tag] = value_text(tag);
    return r;
}

// A tag that read_tags() has not listed is treated as LONG.
WORD App::type_of(WORD tag) const
{
    auto it = m_types.find(tag);
    return it == m_types.end() ? WORD(TIFF_LONG) : it->second;
}

void App::read_tags()
{
    m_tags.clear();
    m_types.clear();
    LONG count = 0;
    if (call(PIX_TAG_GET_LENGTH, 0, ptr(&count)) != 0)
        return;
    for (LONG i = 0; i < count && i < 2000; ++i) {
        LONG tag = 0;
        WORD type = 0;
        // Tag 0 with an index reads one entry of the tag list. Entries outside 1 to 0xFFFF are
        // skipped, since a tag is kept as a WORD and 0 is the list itself.
        if (call(PIX_TAG_GET_LONG, tag_arg(0, WORD(i)), ptr(&tag)) != 0 || tag <= 0 || tag > 0xFFFF)
            continue;
        if (call(PIX_TAG_GET_TYPE, tag, ptr(&type)) != 0)
            continue;
        m_tags.push_back(WORD(tag));
        m_types[WORD(tag)] = type;
    }
}

void App::paper()
{
    if (hooks.setPages)
        hooks.setPages(kSheets, TRUE);
}

// ---- the step ----

void App::begin_step(int step, const char *action)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_step = step;
    // Step 0 stands for the warm-up and the end, which every run has, so it stays out of the steps
    // a replay names.
    if (step > 0)
        m_run.push_back(step);
    char head[64];
    snprintf(head, sizeof head, "  step %d %s:", step, action);
    m_line = head;
    // Written out before the action runs, so a crash leaves the name of its step as the last
    // output.
    fputs(head, stdout);
    fflush(stdout);
}

void App::note(const std::string &text)
{
    // A borrowed App only collects its text, which take_second() later adds to the owner's line;
    // printing it here would mix two threads' output.
    std::lock_guard<std::mutex> hold(m_lock);
    m_line += " " + text + ";";
    if (m_owner)
        return;
    fprintf(stdout, " %s;", text.c_str());
    fflush(stdout);
}

void App::note_dialogs()
{
    std::string names;
    for (const std::string &name : harness.opened)
        names += (names.empty() ? "" : ", ") + name;
    if (!names.empty())
        note("opened " + names);
    // Cleared once noted, so the next call tells only what opened since.
    harness.opened.clear();
    for (const HarnessBox &box : harness.boxes)
        note("box \"" + box.caption + "\": " + box.text);
    harness.boxes.clear();
}

void App::end_step()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // failed() takes m_failLock while m_lock is held; fail() takes m_failLock alone, so the two
    // cannot block each other.
    fputs(failed() ? " FAILED\n" : " ok\n", stdout);
    fflush(stdout);
    m_lines.push_back(m_line);
    if (m_lines.size() > kLinesKept)
        m_lines.erase(m_lines.begin());
    m_line.clear();
}

// Records and returns: the step goes on, later failures add up, and the run's report uses the
// first. The separate lock lets other threads report while a step line is being written.
void App::fail(const char *check, const std::string &detail)
{
    std::lock_guard<std::mutex> hold(m_failLock);
    m_failures.push_back({check, detail});
}

bool App::failed() const
{
    std::lock_guard<std::mutex> hold(m_failLock);
    return !m_failures.empty();
}

std::vector<Failure> App::failures() const
{
    std::lock_guard<std::mutex> hold(m_failLock);
    return m_failures;
}

std::vector<std::string> App::last_steps() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> lines = m_lines;
    if (!m_line.empty())
        lines.push_back(m_line);
    return lines;
}

std::vector<int> App::steps_run() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_run;
}

// ---- the driver's life: actions ----

// The end-driver message, then a new driver on the module still loaded.
void act_driver_again(App &app, Rng &)
{
    app.end_driver();
    // After a failed end no new driver starts, so the failure is reported from the state that
    // caused it.
    if (!app.failed())
        app.new_driver();
}

// The driver ended and the module freed (it must unmap), then loaded again.
void act_module_again(App &app, Rng &)
{
    app.free_module();
    if (!app.failed())
        app.load();
}
