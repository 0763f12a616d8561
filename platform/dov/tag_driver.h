// A small table-driven ISIS tag driver: LONG, RATIONAL and ASCII tags with
// list and range choices, one value per scan window for the tags indexed by
// "Window", defaults, save/restore/flush stacks, tag 0 listing the tags, and
// the settings-file messages. The feeder unit is one of these; it shares no
// code with the product's tag model.
//
// Values are checked on every set: a LONG or RATIONAL outside a range is
// clamped and snapped to the range's step, a value missing from a list is
// refused with -4501. Statuses are plain ISIS codes (0 success).
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

constexpr WORD SIM_TAG_WINDOW = 1690;
constexpr LONG SIM_WINDOW_MIN = -2;
constexpr LONG SIM_WINDOW_MAX = 2;

// One element of a value or a choice entry.
struct SimValue {
    LONG l = 0;         // LONG value, RATIONAL numerator
    LONG d = 1;         // RATIONAL denominator
    std::string text;   // ASCII value

    static SimValue Long(LONG v);
    static SimValue Rational(LONG n, LONG d);
    static SimValue Text(const char *t);
};

// Rational arithmetic: a denominator of 0 counts as 1.
SimValue sim_reduce(SimValue v);
int sim_compare(const SimValue &a, const SimValue &b); // <0, 0, >0
bool sim_same(WORD type, const SimValue &a, const SimValue &b);

enum class SimChoiceKind { List, Range };

// The legal values of a tag at one moment.
struct SimChoice {
    SimChoiceKind kind = SimChoiceKind::List;
    std::vector<SimValue> items; // a list's entries
    SimValue min, max, step;     // a range
    SimValue def;

    LONG count() const;
    // Entry `index` with the special indexes 0xffff, 0xfffe, 0xfffd; false
    // for an index that has no entry.
    bool entry(LONG index, SimValue *out) const;
};

class SimTagDriver;
struct SimTagRow;

// Builds the choice in force when it depends on other tags.
typedef SimChoice (*SimChoiceFn)(const SimTagDriver &driver, const SimTagRow &row, int version);
// Runs after a value of the row's tag was stored in a version (side effects
// on other tags); `old` is the version's element 0 before.
typedef void (*SimChangedFn)(SimTagDriver &driver, const SimTagRow &row, int version, const SimValue &old);
// Transforms a value on its way out (a get) or in (a set); version as above.
typedef SimValue (*SimMapFn)(const SimTagDriver &driver, const SimTagRow &row, int version, const SimValue &v);

enum : unsigned {
    SIM_WINDOWED = 0x1,  // one value per "Window" value
    SIM_SAVED = 0x2,     // written and read by the settings-file messages
    SIM_READONLY = 0x4,  // sets are refused
    SIM_FREE_TEXT = 0x8, // an ASCII tag that takes any text
};

// One tag of a driver's table.
struct SimTagRow {
    WORD tag;
    const char *name;
    WORD type;                  // TIFF_LONG, TIFF_RATIONAL, TIFF_ASCII
    unsigned flags;             // SIM_*
    LONG route;                 // routing policy of the library (DOV_ROUTE_* bits)
    SimChoice choice;           // static choice (when `dynamic` is null)
    SimChoiceFn dynamic = nullptr;
    SimChangedFn changed = nullptr;
    SimMapFn onGet = nullptr;   // the value as the tag reports it
    SimMapFn onSet = nullptr;   // the value as it is stored
    // Tags that `changed` may write: a save of this tag keeps their values
    // too, and a restore that changes this tag's value puts them back.
    std::vector<WORD> coupled;
};

// Profile callbacks of PIX_TAG_SAVE_FILEEX and PIX_TAG_RESTORE_FILEEX.
typedef LONG(WINAPI *SimProfileWriter)(LPCSTR section, LPCSTR key, LPCSTR value, LPVOID user);
typedef LONG(WINAPI *SimProfileReader)(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, LONG size, LPVOID user);

class SimTagDriver {
public:
    // `rows` lives as long as the driver. `section` names the profile section.
    SimTagDriver(const std::vector<SimTagRow> &rows, const char *section);

    // An ISIS tag, choice, default, save/restore or settings-file message;
    // -4433 for any other message. Never throws.
    LONG Handle(WORD message, LONG lParam1, LONG lParam2);
    static bool IsTagMessage(WORD message);

    // ---- direct access for the unit's own logic (no checks, no hooks) ----
    const SimTagRow *row(WORD tag) const;
    bool has(WORD tag) const { return row(tag) != nullptr; }
    // Version index of a Window value (0 for a tag without windows).
    static int VersionOf(LONG window) { return int(window - SIM_WINDOW_MIN); }
    // The version that a request addresses now: the current Window's, with
    // "both" (0) read as the front.
    int CurrentVersion(const SimTagRow &row) const;
    SimValue Get(WORD tag, int version, int element = 0) const;
    void Put(WORD tag, int version, const SimValue &v, int element = 0);
    LONG GetLong(WORD tag, int version = -1) const;       // -1: the current version
    void PutLong(WORD tag, LONG v, int version = -1);     // all addressed versions
    SimChoice ChoiceOf(const SimTagRow &row, int version) const;
    // Every tag to its default in every version.
    void Reset();
    // One tag to its default in every version, with its side effects.
    void SetTagDefault(WORD tag);

private:
    typedef std::vector<std::vector<SimValue>> Versions; // [version][element]
    // One save of a tag: its versions and those of its coupled tags.
    struct Saved {
        Versions versions;
        std::vector<std::pair<WORD, Versions>> coupled;
    };
    struct State {
        const SimTagRow *row = nullptr;
        Versions versions;
        std::vector<Saved> saved; // the stack of saves
    };

    State *state(WORD tag);
    const State *state(WORD tag) const;
    // The versions a set addresses: the current one, or front and back for
    // "both" on a windowed tag.
    std::vector<int> SetVersions(const SimTagRow &row) const;
    // The Window value within the windows kept (SIM_WINDOW_MIN to MAX): a
    // Window choice set wider addresses the nearest one kept.
    LONG StoredWindow() const;
    void SetDefault(State &s);

    LONG OnGet(WORD message, LONG lParam1, LONG lParam2);
    LONG OnSet(WORD message, LONG lParam1, LONG lParam2);
    LONG OnChoice(WORD message, LONG lParam1, LONG lParam2);
    LONG OnDefault(WORD message, LONG lParam1, LONG lParam2);
    LONG OnStack(WORD message, LONG lParam1);
    LONG OnSaveFile(SimProfileWriter writer, LPCSTR section, LPVOID user);
    LONG OnRestoreFile(SimProfileReader reader, LPCSTR section, LPVOID user);

    // Checks a value against the choice; answers 0 and the value to store.
    LONG Check(const SimTagRow &row, int version, SimValue *v) const;

    std::map<WORD, State> tags_;
    std::vector<WORD> order_; // table order, for tag 0
    std::string section_;
};
