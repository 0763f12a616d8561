// The table-driven ISIS tag driver of the simulated units.
#include "tag_driver.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "isis.h"

namespace {

constexpr LONG kBadParameter = PIX_ERR_BAD_PARAMETER;
constexpr LONG kTagNotFound = PIX_ERR_TAG_NOT_FOUND;
// Answered for a message that Handle has no case for, so a caller can tell it from a refused
// parameter or an unknown tag.
constexpr LONG kNotHandled = PIX_ERR_SOFTWARE;
constexpr LONG kMaxElements = 16;
// Counts the terminator: OnSet refuses a text with no end within its first 256 characters, so the
// longest one stored has 255.
constexpr LONG kMaxText = 256;

// Messages carry pointers as a LONG, so a caller's buffer must have an address that survives 32
// bits.
template <class T> T *out(LONG lParam2) { return reinterpret_cast<T *>(INT_PTR(lParam2)); }

// The caller's buffer must hold two consecutive LONGs, numerator first.
void write_rational(LONG lParam2, const SimValue &v)
{
    LONG *r = out<LONG>(lParam2);
    r[0] = v.l;
    r[1] = v.d;
}

// Sizes are compared before elements, so a tag whose element count changed counts as different,
// and the indexing into `b` stays in range.
bool same_versions(WORD type, const std::vector<std::vector<SimValue>> &a, const std::vector<std::vector<SimValue>> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t v = 0; v < a.size(); ++v) {
        if (a[v].size() != b[v].size())
            return false;
        for (size_t e = 0; e < a[v].size(); ++e)
            if (!sim_same(type, a[v][e], b[v][e]))
                return false;
    }
    return true;
}

} // namespace

// ---- the driver ----------------------------------------------------------------

SimTagDriver::SimTagDriver(const std::vector<SimTagRow> &rows, const char *section) : section_(section)
{
    // Each State keeps a pointer into `rows`, so the vector must not be resized or destroyed while
    // the driver lives. A windowed tag gets five slots, for windows -2 to 2; others get one.
    // `order_` keeps the table order, which the map, sorted by tag number, would lose.
    for (const SimTagRow &r : rows) {
        State &s = tags_[r.tag];
        s.row = &r;
        s.versions.resize((r.flags & SIM_WINDOWED) ? size_t(SIM_WINDOW_MAX - SIM_WINDOW_MIN + 1) : 1);
        order_.push_back(r.tag);
    }
    // Comes after the loop because a dynamic choice may read other tags, and all of them must be
    // registered by then.
    Reset();
}

SimTagDriver::State *SimTagDriver::state(WORD tag)
{
    auto it = tags_.find(tag);
    return it == tags_.end() ? nullptr : &it->second;
}

const SimTagDriver::State *SimTagDriver::state(WORD tag) const
{
    auto it = tags_.find(tag);
    return it == tags_.end() ? nullptr : &it->second;
}

const SimTagRow *SimTagDriver::row(WORD tag) const
{
    const State *s = state(tag);
    return s ? s->row : nullptr;
}

// Drops all saves and stores defaults without running `changed` hooks. Defaults are taken in table
// order, so a dynamic choice sees the new default of a tag listed earlier but still the previous
// value of one listed later.
void SimTagDriver::Reset()
{
    for (auto &t : tags_)
        t.second.saved.clear();
    // Window first: the windowed defaults do not depend on it, but later
    // reads do.
    for (WORD tag : order_)
        SetDefault(tags_[tag]);
}

void SimTagDriver::SetTagDefault(WORD tag)
{
    State *s = state(tag);
    if (!s)
        return;
    // Copied because SetDefault overwrites the values that the hooks receive as `old`. All
    // versions hold their default before the first hook runs.
    Versions before = s->versions;
    SetDefault(*s);
    if (s->row->changed)
        for (size_t v = 0; v < s->versions.size(); ++v)
            s->row->changed(*this, *s->row, int(v), before[v].empty() ? SimValue() : before[v][0]);
}

void SimTagDriver::SetDefault(State &s)
{
    for (size_t v = 0; v < s.versions.size(); ++v) {
        SimChoice c = ChoiceOf(*s.row, int(v));
        // Shrinks the version to a single element, undoing any earlier PIX_TAG_SET_LENGTH.
        s.versions[v].assign(1, c.def);
    }
}

SimChoice SimTagDriver::ChoiceOf(const SimTagRow &r, int version) const
{
    return r.dynamic ? r.dynamic(*this, r, version) : r.choice;
}

LONG SimTagDriver::StoredWindow() const
{
    // Version 0 is passed explicitly: with -1, GetLong would go through CurrentVersion, which
    // itself calls this for a windowed tag. A table without a Window row yields 0, which reads as
    // "both".
    return std::clamp(GetLong(SIM_TAG_WINDOW, 0), SIM_WINDOW_MIN, SIM_WINDOW_MAX);
}

int SimTagDriver::CurrentVersion(const SimTagRow &r) const
{
    if (!(r.flags & SIM_WINDOWED))
        return 0;
    LONG w = StoredWindow();
    // A get can report just one value, so "both" falls back to window 1, version 3.
    if (w == 0)
        w = 1;
    return VersionOf(w);
}

std::vector<int> SimTagDriver::SetVersions(const SimTagRow &r) const
{
    if (!(r.flags & SIM_WINDOWED))
        return {0};
    LONG w = StoredWindow();
    // Front and back are versions 3 and 1. Any other window addresses one version, for example 2
    // gives version 4, and a stored 5 is first clamped to 2.
    if (w == 0)
        return {VersionOf(1), VersionOf(-1)};
    return {VersionOf(w)};
}

SimValue SimTagDriver::Get(WORD tag, int version, int element) const
{
    const State *s = state(tag);
    if (!s)
        return SimValue();
    // A version that the tag does not have reads version 0, so a hook can pass its own version on
    // to a tag without windows. Negative versions become huge as size_t and end up here too.
    size_t v = size_t(version) < s->versions.size() ? size_t(version) : 0;
    const auto &elements = s->versions[v];
    return size_t(element) < elements.size() ? elements[size_t(element)] : SimValue();
}

// Unlike Get, a version that the tag does not have is ignored rather than redirected to 0. An
// element past the end grows the version, with default SimValues filling the gap.
void SimTagDriver::Put(WORD tag, int version, const SimValue &value, int element)
{
    State *s = state(tag);
    if (!s || size_t(version) >= s->versions.size())
        return;
    auto &elements = s->versions[size_t(version)];
    if (size_t(element) >= elements.size())
        elements.resize(size_t(element) + 1);
    elements[size_t(element)] = value;
}

LONG SimTagDriver::GetLong(WORD tag, int version) const
{
    const SimTagRow *r = row(tag);
    if (!r)
        return 0;
    // Just the `l` part is returned, so for a RATIONAL tag this is the numerator alone.
    return Get(tag, version < 0 ? CurrentVersion(*r) : version).l;
}

void SimTagDriver::PutLong(WORD tag, LONG value, int version)
{
    const SimTagRow *r = row(tag);
    if (!r)
        return;
    if (version >= 0) {
        Put(tag, version, SimValue::Long(value));
        return;
    }
    // With Window at "both", one call writes front and back. No check and no `changed` hook runs,
    // so a hook can use this without triggering further hooks.
    for (int v : SetVersions(*r))
        Put(tag, v, SimValue::Long(value));
}

// May rewrite *v even when it then refuses the value, so OnSet passes a copy. The choice is
// evaluated for the given version, since a dynamic row can allow different values per window.
LONG SimTagDriver::Check(const SimTagRow &r, int version, SimValue *v) const
{
    if (r.flags & SIM_FREE_TEXT)
        return r.type == TIFF_ASCII ? 0 : kBadParameter;
    SimChoice c = ChoiceOf(r, version);
    if (r.type == TIFF_RATIONAL)
        *v = sim_reduce(*v);
    if (c.kind == SimChoiceKind::List) {
        for (const SimValue &item : c.items)
            if (sim_same(r.type, item, *v))
                return 0;
        return kBadParameter;
    }
    if (r.type == TIFF_ASCII)
        return kBadParameter;
    SimValue value = r.type == TIFF_LONG ? SimValue::Long(v->l) : *v;
    // The ends are tested before snapping, so min and max can be stored exactly even when max is
    // not a whole number of steps from min. A step of 0 skips the snapping and keeps the value as
    // given.
    if (sim_compare(value, c.min) <= 0) {
        value = c.min;
    } else if (sim_compare(value, c.max) >= 0) {
        value = c.max;
    } else if (c.step.l != 0) {
        // min + round((v - min) / step) * step
        long long num = ((long long)value.l * c.min.d - (long long)c.min.l * value.d) * c.step.d;
        long long den = (long long)value.d * c.min.d * c.step.l;
        // Rounds to the nearest step, halves upward, in integers. With min 0 and step 10, 44 gives
        // (88 + 10) / 20 = 4, stored as 40, and 45 gives (90 + 10) / 20 = 5, stored as 50. With
        // min 1/2 and step 1/4, 9/10 gives num 32, den 20, k 2, hence 8/8.
        long long k = (2 * num + den) / (2 * den);
        value = SimValue::Rational(LONG((long long)c.min.l * c.step.d + k * c.step.l * c.min.d),
                                   LONG((long long)c.min.d * c.step.d));
    }
    // The range may have fractional ends or steps; a LONG tag keeps the whole part, so 7/2 is
    // stored as 3.
    if (r.type == TIFF_LONG)
        value = SimValue::Long(LONG(value.l / (value.d ? value.d : 1)));
    *v = value;
    return 0;
}

// Tests the number alone, without asking whether the tag exists. The ranges are wider than the
// cases in Handle, so a true answer does not rule out kNotHandled.
bool SimTagDriver::IsTagMessage(WORD m)
{
    return (m >= 0x310 && m <= 0x315) || (m >= 0x320 && m <= 0x323) || (m >= 0x330 && m <= 0x333) ||
           (m >= 0x340 && m <= 0x349) || m == 0x362 || m == 0x363 || (m >= 0x410 && m <= 0x415);
}

LONG SimTagDriver::Handle(WORD message, LONG lParam1, LONG lParam2)
{
    // The tag hooks and the containers may throw; whatever they throw is answered as out of
    // memory, so no exception reaches the caller.
    try {
        switch (message) {
        case PIX_TAG_GET_LONG:
        case PIX_TAG_GET_RATIONAL:
        case PIX_TAG_GET_ASCII:
        case PIX_TAG_GET_LENGTH:
        case PIX_TAG_GET_TWAININFO:
        case PIX_TAG_GET_TYPE:
            return OnGet(message, lParam1, lParam2);
        case PIX_TAG_SET_ASCII:
        case PIX_TAG_SET_LONG:
        case PIX_TAG_SET_RATIONAL:
        case PIX_TAG_SET_LENGTH:
            return OnSet(message, lParam1, lParam2);
        case PIX_TAG_GET_LONG_DEF:
        case PIX_TAG_GET_RATIONAL_DEF:
        case PIX_TAG_GET_ASCII_DEF:
        case PIX_TAG_GET_LENGTH_DEF:
        case PIX_TAG_SET_DEFAULT:
            return OnDefault(message, lParam1, lParam2);
        case PIX_TAG_SAVE_VALUE:
        case PIX_TAG_FLUSH_VALUE:
        case PIX_TAG_RESTORE_VALUE:
            return OnStack(message, lParam1);
        case PIX_TAG_SAVE_FILE:
            return OnSaveFile(nullptr, reinterpret_cast<LPCSTR>(INT_PTR(lParam1)), out<void>(lParam2));
        case PIX_TAG_RESTORE_FILE:
            return OnRestoreFile(nullptr, reinterpret_cast<LPCSTR>(INT_PTR(lParam1)), out<void>(lParam2));
        case PIX_TAG_SAVE_FILEEX:
            // The file messages above pass a null callback to the same methods, so a null one here
            // has to be refused before it could be taken for that form.
            if (!lParam1)
                return kBadParameter;
            return OnSaveFile(reinterpret_cast<SimProfileWriter>(INT_PTR(lParam1)), nullptr, out<void>(lParam2));
        case PIX_TAG_RESTORE_FILEEX:
            if (!lParam1)
                return kBadParameter;
            return OnRestoreFile(reinterpret_cast<SimProfileReader>(INT_PTR(lParam1)), nullptr, out<void>(lParam2));
        // Reports that no other tags are affected, whichever tag is asked about, even for a row
        // with `coupled` tags.
        case PIX_TAG_GET_AFFECTCOUNT:
        case PIX_TAG_GET_AFFECT:
            if (!lParam2)
                return kBadParameter;
            *out<WORD>(lParam2) = 0;
            return 0;
        case PIX_CHOICE_GET_COUNT:
        case PIX_CHOICE_GET_LONG:
        case PIX_CHOICE_GET_RATIONAL:
        case PIX_CHOICE_GET_ASCII:
        case PIX_CHOICE_GET_ASCII_LEN:
        case PIX_CHOICE_GET_FLAGS:
            return OnChoice(message, lParam1, lParam2);
        default:
            return kNotHandled;
        }
    } catch (...) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
}

LONG SimTagDriver::OnGet(WORD message, LONG lParam1, LONG lParam2)
{
    // The low word is the tag, the high word an element index or, for text, the buffer size. For
    // example 0x0002069A is tag 1690 with index 2.
    WORD tag = LOWORD(DWORD(lParam1));
    WORD index = HIWORD(DWORD(lParam1));
    if (!lParam2)
        return kBadParameter;
    // Tag 0 lists the table: its length is the number of tags, and index i reads the i-th tag
    // number in table order.
    if (tag == 0) {
        if (message == PIX_TAG_GET_LENGTH) {
            *out<LONG>(lParam2) = LONG(order_.size());
            return 0;
        }
        if (message != PIX_TAG_GET_LONG)
            return kBadParameter;
        if (index >= order_.size())
            return kBadParameter;
        *out<LONG>(lParam2) = order_[index];
        return 0;
    }
    const State *s = state(tag);
    if (!s)
        return kTagNotFound;
    const SimTagRow &r = *s->row;
    int version = CurrentVersion(r);
    const auto &elements = s->versions[size_t(version)];
    switch (message) {
    case PIX_TAG_GET_TYPE:
        *out<WORD>(lParam2) = r.type;
        return 0;
    case PIX_TAG_GET_TWAININFO:
        *out<LONG>(lParam2) = 0;
        return 0;
    // A text's length counts its terminator, so it is the buffer size that PIX_TAG_GET_ASCII needs
    // for the whole text. For other types it is the number of elements.
    case PIX_TAG_GET_LENGTH:
        *out<LONG>(lParam2) = r.type == TIFF_ASCII ? LONG(elements.empty() ? 1 : elements[0].text.size() + 1)
                                                   : LONG(elements.size());
        return 0;
    default:
        break;
    }
    // For text the high word is the buffer size, so it must not select an element.
    size_t element = message == PIX_TAG_GET_ASCII ? 0 : index;
    if (element >= elements.size())
        return kBadParameter;
    // The hook changes what is reported, not what is stored; saves and `changed` hooks work with
    // the stored value.
    SimValue v = r.onGet ? r.onGet(*this, r, version, elements[element]) : elements[element];
    if (message == PIX_TAG_GET_LONG) {
        if (r.type != TIFF_LONG)
            return kBadParameter;
        *out<LONG>(lParam2) = v.l;
    } else if (message == PIX_TAG_GET_RATIONAL) {
        if (r.type != TIFF_RATIONAL)
            return kBadParameter;
        write_rational(lParam2, v);
    } else {
        // A size of 0 leaves no room even for the terminator. Longer text is cut to size - 1
        // characters.
        if (r.type != TIFF_ASCII || index == 0)
            return kBadParameter;
        lstrcpynA(out<char>(lParam2), v.text.c_str(), index);
    }
    return 0;
}

LONG SimTagDriver::OnSet(WORD message, LONG lParam1, LONG lParam2)
{
    WORD tag = LOWORD(DWORD(lParam1));
    WORD index = HIWORD(DWORD(lParam1));
    State *s = state(tag);
    if (!s)
        return kTagNotFound;
    const SimTagRow &r = *s->row;
    if (r.flags & SIM_READONLY)
        return kBadParameter;
    // Fixed once here, so the check, the store and the hooks below address the same versions even
    // if a hook changes Window.
    std::vector<int> versions = SetVersions(r);
    if (message == PIX_TAG_SET_LENGTH) {
        if (r.type == TIFF_ASCII || lParam2 < 1 || lParam2 > kMaxElements)
            return kBadParameter;
        // Added elements start at that version's own default, and shrinking drops the last ones.
        // No `changed` hook runs, because this path returns before them.
        for (int v : versions)
            s->versions[size_t(v)].resize(size_t(lParam2), ChoiceOf(r, v).def);
        return 0;
    }
    SimValue value;
    size_t element = 0;
    if (message == PIX_TAG_SET_LONG) {
        if (r.type != TIFF_LONG)
            return kBadParameter;
        value = SimValue::Long(lParam2);
        element = index;
    } else if (message == PIX_TAG_SET_RATIONAL) {
        if (r.type != TIFF_RATIONAL || !lParam2)
            return kBadParameter;
        const LONG *p = out<LONG>(lParam2);
        // Refused here because the range arithmetic in Check multiplies by this denominator and
        // later divides by the product.
        if (p[1] == 0)
            return kBadParameter;
        value = SimValue::Rational(p[0], p[1]);
        element = index;
    } else {
        if (r.type != TIFF_ASCII || !lParam2)
            return kBadParameter;
        const char *text = out<char>(lParam2);
        size_t n = 0;
        // The limit is tested before the character, so an unterminated buffer is read for at most
        // 256 characters.
        while (n < size_t(kMaxText) && text[n])
            ++n;
        if (n == size_t(kMaxText))
            return kBadParameter;
        value = SimValue::Text(text);
    }
    // Check every addressed version first: a refused value changes nothing.
    std::vector<SimValue> stored, old;
    for (int v : versions) {
        // A set does not extend a tag: PIX_TAG_SET_LENGTH has to create the element first.
        if (element >= s->versions[size_t(v)].size())
            return kBadParameter;
        // The hook runs before Check, so the choice is applied to the value as it will be stored,
        // not as the caller sent it.
        SimValue checked = r.onSet ? r.onSet(*this, r, v, value) : value;
        LONG status = Check(r, v, &checked);
        if (status)
            return status;
        stored.push_back(checked);
        // Element 0 is recorded even when another element is being set, as SimChangedFn promises
        // its hooks.
        old.push_back(s->versions[size_t(v)][0]);
    }
    for (size_t i = 0; i < versions.size(); ++i)
        s->versions[size_t(versions[i])][element] = stored[i];
    // Hooks wait until all addressed versions are stored, so the hook for the front already sees
    // the new back value.
    if (r.changed)
        for (size_t i = 0; i < versions.size(); ++i)
            r.changed(*this, r, versions[i], old[i]);
    return 0;
}

LONG SimTagDriver::OnChoice(WORD message, LONG lParam1, LONG lParam2)
{
    WORD tag = LOWORD(DWORD(lParam1));
    WORD index = HIWORD(DWORD(lParam1));
    if (!lParam2)
        return kBadParameter;
    const State *s = state(tag);
    if (!s)
        return kTagNotFound;
    const SimTagRow &r = *s->row;
    // The choice is built at the time of the request, so the entries and their count can differ
    // after Window or another tag changes.
    SimChoice c = ChoiceOf(r, CurrentVersion(r));
    if (message == PIX_CHOICE_GET_COUNT) {
        *out<WORD>(lParam2) = WORD(c.count());
        return 0;
    }
    if (message == PIX_CHOICE_GET_FLAGS) {
        *out<LONG>(lParam2) = c.kind == SimChoiceKind::Range ? 0x20000 : 0x40000;
        return 0;
    }
    SimValue v;
    if (!c.entry(index, &v))
        return kBadParameter;
    switch (message) {
    case PIX_CHOICE_GET_LONG:
        // Numeric choices can be read in either form, unlike values in OnGet, which need the
        // matching type. Read as LONG, an entry of 7/2 gives 3.
        if (r.type == TIFF_ASCII)
            return kBadParameter;
        *out<LONG>(lParam2) = r.type == TIFF_RATIONAL ? v.l / (v.d ? v.d : 1) : (v.d == 1 ? v.l : v.l / v.d);
        return 0;
    case PIX_CHOICE_GET_RATIONAL:
        if (r.type == TIFF_ASCII)
            return kBadParameter;
        write_rational(lParam2, sim_reduce(v));
        return 0;
    case PIX_CHOICE_GET_ASCII:
        if (r.type != TIFF_ASCII)
            return kBadParameter;
        strcpy(out<char>(lParam2), v.text.c_str()); // the protocol gives no length: callers ask it first
        return 0;
    case PIX_CHOICE_GET_ASCII_LEN:
        if (r.type != TIFF_ASCII)
            return kBadParameter;
        *out<WORD>(lParam2) = WORD(v.text.size() + 1);
        return 0;
    default:
        return kNotHandled;
    }
}

LONG SimTagDriver::OnDefault(WORD message, LONG lParam1, LONG lParam2)
{
    WORD tag = LOWORD(DWORD(lParam1));
    if (message == PIX_TAG_SET_DEFAULT) {
        // Resetting all tags stores defaults without hooks, whereas the single-tag path below runs
        // them through SetTagDefault. Unlike Reset, neither touches the stacks of saves.
        if (tag == 0) {
            for (WORD t : order_)
                SetDefault(tags_[t]);
            return 0;
        }
        if (!state(tag))
            return kTagNotFound;
        SetTagDefault(tag);
        return 0;
    }
    if (!lParam2)
        return kBadParameter;
    const State *s = state(tag);
    if (!s)
        return kTagNotFound;
    const SimTagRow &r = *s->row;
    // Taken from the choice now in force, not from the stored value, and not passed through
    // `onGet`.
    SimValue def = ChoiceOf(r, CurrentVersion(r)).def;
    switch (message) {
    case PIX_TAG_GET_LONG_DEF:
        if (r.type != TIFF_LONG)
            return kBadParameter;
        *out<LONG>(lParam2) = def.l;
        return 0;
    case PIX_TAG_GET_RATIONAL_DEF:
        if (r.type != TIFF_RATIONAL)
            return kBadParameter;
        write_rational(lParam2, def);
        return 0;
    case PIX_TAG_GET_ASCII_DEF: {
        WORD length = HIWORD(DWORD(lParam1));
        if (r.type != TIFF_ASCII || length == 0)
            return kBadParameter;
        lstrcpynA(out<char>(lParam2), def.text.c_str(), length);
        return 0;
    }
    // A default has one element for non-text tags, matching what SetDefault stores.
    default: // PIX_TAG_GET_LENGTH_DEF
        *out<LONG>(lParam2) = r.type == TIFF_ASCII ? LONG(def.text.size() + 1) : 1;
        return 0;
    }
}

// Saves push all versions of a tag, not just the current window's. Flush drops the newest save and
// keeps the current value; restore puts the save back, then drops it. Tag 0 applies the message to
// the whole table.
LONG SimTagDriver::OnStack(WORD message, LONG lParam1)
{
    WORD tag = LOWORD(DWORD(lParam1));
    std::vector<State *> targets;
    if (tag == 0) {
        for (WORD t : order_)
            targets.push_back(&tags_[t]);
    } else {
        State *s = state(tag);
        if (!s)
            return kTagNotFound;
        targets.push_back(s);
    }
    // All stacks are checked before one is popped, so with tag 0 a single tag without a save
    // refuses the request and leaves the others unchanged.
    if (message != PIX_TAG_SAVE_VALUE)
        for (State *s : targets)
            if (s->saved.empty())
                return kBadParameter;
    for (State *s : targets) {
        if (message == PIX_TAG_SAVE_VALUE) {
            Saved saved{s->versions, {}};
            // Coupled tags that the table lacks are left out here, which is why the restore below
            // can use state() without a null check.
            for (WORD t : s->row->coupled)
                if (const State *c = state(t))
                    saved.coupled.push_back({t, c->versions});
            s->saved.push_back(saved);
            continue;
        }
        if (message == PIX_TAG_RESTORE_VALUE) {
            // A restore that changes the value undoes what its sets coupled
            // to it; one that leaves the value keeps later sets of the
            // coupled tags.
            const Saved &saved = s->saved.back();
            // Must be computed before the next line overwrites the versions. Restore does not run
            // `changed` hooks; the saved copies of the coupled tags take their place.
            bool changed = !same_versions(s->row->type, s->versions, saved.versions);
            s->versions = saved.versions;
            if (changed)
                for (const auto &c : saved.coupled)
                    state(c.first)->versions = c.second;
        }
        s->saved.pop_back();
    }
    return 0;
}

