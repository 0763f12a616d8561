// Tag messages as an application sends them: a set of a value the tag's
// choice offers, of one just outside it, of another type or of an odd
// number; a get of any kind; a read of the choice. The tags are those the
// driver lists, less the few whose value an application never draws.
#include "random_app.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "isis_tags.h"
#include "pix_args.h"

namespace {

// Tags the application never sets at random, each with its reason.
struct Kept {
    WORD tag;
    // Also the end mark of the table: the walk stops at the first row whose reason is null, so a
    // row without a reason would hide the rows after it.
    const char *reason;
};
const Kept kNotDrawn[] = {
    {ISIS_TAG_YIELD_PROC, "an address that the driver calls"},
    {ISIS_TAG_PREVIEW_CALLBACK, "an address that the driver calls"},
    {ISIS_TAG_FILTER_CHAIN_OBJECT, "an object that the driver calls"},
    {ISIS_TAG_FILTER_CONFIGURE, "opens the filters' property pages"},
    {ISIS_TAG_WINDOW, "the checks read at Window 0, one window a side"},
    {ISIS_TAG_SUB_WINDOW, "the checks read at Window 0, one window a side"},
    {ISIS_TAG_SUB_WINDOW_COUNT, "the checks read at Window 0, one window a side"},
    {ISIS_TAG_WINDOW_COUNT_FRONT, "the checks read at Window 0, one window a side"},
    {ISIS_TAG_WINDOW_COUNT_BACK, "the checks read at Window 0, one window a side"},
    {0, nullptr},
};

// Only sets go through this filter. Gets and choice reads draw from the whole list, since they put
// no value into a kept tag.
bool drawn(WORD tag)
{
    for (const Kept *k = kNotDrawn; k->reason; ++k)
        if (k->tag == tag)
            return false;
    return true;
}

// The second application also leaves out the tags the module keeps for the whole process: a set of
// one from its thread would change what the first driver reads. When nothing is left the
// resolution tag stands in, so the pick never runs on an empty list.
WORD settable_tag(App &app, Rng &rng)
{
    std::vector<WORD> tags;
    for (WORD tag : app.tags())
        if (drawn(tag) && !(app.second() && process_wide_tag(tag)))
            tags.push_back(tag);
    return tags.empty() ? WORD(ISIS_TAG_XRESOLUTION) : rng.pick(tags);
}

WORD any_tag(App &app, Rng &rng)
{
    return app.tags().empty() ? WORD(ISIS_TAG_XRESOLUTION) : rng.pick(app.tags());
}

// Any type other than ASCII and RATIONAL is shown as LONG.
const char *type_word(WORD type) { return type == TIFF_ASCII ? "ASCII" : type == TIFF_RATIONAL ? "RATIONAL" : "LONG"; }

// A range's values as numbers of the tag's type.
double number(const TagValue &v) { return v.den ? double(v.num) / v.den : 0; }

// Moves a value by whole units. A rational's numerator moves by the denominator for each unit:
// 300/2 shifted by 1 is 302/2, which is 150 become 151. The sum is made in 64 bits, then cut to a
// LONG.
TagValue shifted(const TagValue &v, LONG by)
{
    TagValue out = v;
    if (v.type == TIFF_RATIONAL)
        out.num = LONG(LONGLONG(v.num) + LONGLONG(by) * v.den);
    else
        out.num = LONG(LONGLONG(v.num) + by);
    return out;
}

// A value just outside the choice: below or above a range, one off a
// list's ends or between two of its entries, a text it does not hold.
TagValue value_outside(const Choice &c, WORD type, Rng &rng)
{
    if (c.range()) {
        // The range's own step counts only when it is a positive LONG, otherwise the distance is
        // 1. A range of 100 to 600 by 50 gives 50 or 650, each one step beyond its end.
        const LONG step = c.step.type == TIFF_LONG && c.step.num > 0 ? c.step.num : 1;
        return rng.chance(50) ? shifted(c.first, -step) : shifted(c.last, step);
    }
    if (c.items.empty())
        return type == TIFF_ASCII ? TagValue::of_text("?") : TagValue::of_long(-1);
    if (type == TIFF_ASCII) {
        // From an entry "Letter" the three cases make "Letter x", "Let" and "ZLetter": a longer
        // text, a cut one and one with another start.
        std::string text = rng.pick(c.items).text;
        switch (rng.below(3)) {
        case 0: return TagValue::of_text(text + " x");
        case 1: return TagValue::of_text(text.empty() ? "x" : text.substr(0, text.size() / 2));
        default: return TagValue::of_text(std::string("Z") + text);
        }
    }
    // The choice's order is not relied on: the ends and the gaps below need ascending numbers, so
    // a copy is sorted, rationals by their quotient.
    std::vector<TagValue> sorted = c.items;
    std::sort(sorted.begin(), sorted.end(), [](const TagValue &a, const TagValue &b) { return number(a) < number(b); });
    switch (rng.below(3)) {
    case 0: return shifted(sorted.front(), -1);
    case 1: return shifted(sorted.back(), 1);
    default:
        // Takes the first gap wider than 1 and its middle, rounded down: in 1, 2, 5 the gap from 2
        // to 5 gives 2 + 3 / 2 = 3. Rationals, and lists without a gap, fall through to one above
        // the largest entry.
        for (size_t i = 0; i + 1 < sorted.size(); ++i)
            if (type == TIFF_LONG && sorted[i + 1].num - sorted[i].num > 1)
                return TagValue::of_long(sorted[i].num + (sorted[i + 1].num - sorted[i].num) / 2);
        return shifted(sorted.back(), 1);
    }
}

// A value of another type than the tag's.
TagValue value_of_other_type(WORD type, Rng &rng)
{
    switch (type) {
    case TIFF_LONG: return rng.chance(50) ? TagValue::of_text("12") : TagValue::of_rational(3, 2);
    case TIFF_RATIONAL: return rng.chance(50) ? TagValue::of_long(300) : TagValue::of_text("300");
    default: return rng.chance(50) ? TagValue::of_long(1) : TagValue::of_rational(1, 1);
    }
}

// An odd number (or text) of the tag's own type.
TagValue odd_value(App &app, WORD tag, WORD type, Rng &rng)
{
    // The draw below counts on eight entries in this table and in the next; a row added to either
    // needs its draw changed too.
    static const LONG longs[] = {0, -1, INT_MIN, INT_MAX, 65535, 65536, -32768, 1000000};
    // Holds zero and negative denominators, and 600/2, a plain 300 that is not in lowest terms.
    static const LONG rationals[][2] = {{0, 0}, {1, 0}, {-300, 1}, {300, -1}, {INT_MAX, 1}, {1, INT_MAX}, {600, 2}, {0, 1}};
    if (type == TIFF_LONG)
        return TagValue::of_long(longs[rng.below(8)]);
    if (type == TIFF_RATIONAL) {
        const LONG *r = rationals[rng.below(8)];
        return TagValue::of_rational(r[0], r[1]);
    }
    // Only texts need the choice: the odd forms are made from an entry it holds, so that they
    // differ from a real value by blanks or case alone. "Letter" serves when there are no entries.
    const Choice c = app.choice(tag);
    const std::string some = c.items.empty() ? "Letter" : rng.pick(c.items).text;
    switch (rng.below(5)) {
    case 0: return TagValue::of_text("");
    // Longer than the largest text buffer that act_get draws, 512 bytes.
    case 1: return TagValue::of_text(std::string(600, 'A'));
    case 2: return TagValue::of_text(" " + some + " ");
    case 3: {
        std::string upper = some;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char ch) { return char(toupper(ch)); });
        return TagValue::of_text(upper);
    }
    default: return TagValue::of_text("\xE9t\xE9 \t");
    }
}

// The common path of the four set actions: draw a tag, read its type and choice, let `make` build
// the value, set it and note the answer. `make` is a plain function pointer, so the lambdas passed
// in cannot capture anything and get all they need as arguments.
void set_drawn(App &app, Rng &rng, const char *kind, TagValue (*make)(App &, WORD, WORD, const Choice &, Rng &),
               bool ofChoice = false)
{
    const WORD tag = settable_tag(app, rng);
    const WORD type = app.type_of(tag);
    // Read before the set, so the value and the later check both go by the choice as it stood when
    // the value was drawn.
    const Choice c = app.choice(tag);
    const TagValue v = make(app, tag, type, c, rng);
    const LONG status = app.set(tag, v);
    // The type noted is the value's, not the tag's; the two differ when another type is sent.
    app.note(tag_name(tag) + " := " + v.show() + " (" + kind + ", " + type_word(v.type) + ") -> " +
             status_text(status));
    // Only a value drawn from the choice has its answer checked here. For the other kinds the
    // status is just noted, whether the driver takes or refuses the value.
    if (ofChoice)
        check_choice_set(app, tag, v, c, status);
}

// A text read into a buffer of `length` bytes writes nothing past them,
// and when it answers 0 it ends the text inside them.
void check_text_within(App &app, DWORD message, WORD tag, const std::vector<unsigned char> &buffer, WORD length,
                       LONG status)
{
    // Relies on the caller having filled the whole buffer with 0xCD. With a length of 8 the scan
    // runs from byte 8 to the buffer's end, and the first changed byte is reported.
    for (size_t i = length; i < buffer.size(); ++i)
        if (buffer[i] != 0xCD) {
            app.fail("text-within-buffer", std::string(message_name(message)) + " of " + tag_name(tag) +
                                               " with a buffer of " + std::to_string(length) +
                                               " bytes wrote byte " + std::to_string(i));
            return;
        }
    // The search stops at `length`, so an end mark beyond the announced size does not count. A
    // call that failed owes no ended text.
    if (status == 0 && length && !memchr(buffer.data(), 0, length))
        app.fail("text-within-buffer", std::string(message_name(message)) + " of " + tag_name(tag) +
                                           " left its text unended in a buffer of " + std::to_string(length));
}

} // namespace

// An empty list gives a LONG 0, whatever the tag's type.
TagValue value_of_choice(const Choice &c, Rng &rng)
{
    if (!c.range())
        return c.items.empty() ? TagValue::of_long(0) : rng.pick(c.items);
    // A quarter of the draws go to the two ends, which a wide range would otherwise seldom give.
    if (rng.chance(25))
        return rng.chance(50) ? c.first : c.last;
    if (c.first.type == TIFF_LONG) {
        // 64 bits keep the difference of the ends from overflowing when they lie far apart.
        const LONGLONG step = c.step.num > 0 ? c.step.num : 1;
        const LONGLONG steps = (LONGLONG(c.last.num) - c.first.num) / step;
        // A range of one value, or one narrower than its step, has nothing to draw between.
        if (steps <= 0)
            return c.first;
        // Goes at least one step up from the first value: 100 to 600 by 50 has 10 steps and gives
        // 150 to 600, so 100 comes only from the draw of the ends. The division rounds down, so 1
        // to 10 by 4 gives 5 or 9, never past the last.
        return TagValue::of_long(LONG(c.first.num + step * LONGLONG(rng.below(LONG(std::min<LONGLONG>(steps, INT_MAX))) + 1)));
    }
    // A rational range: a whole number inside it, else an end.
    const double lo = number(c.first), hi = number(c.last);
    const LONG whole = LONG(lo) + rng.below(LONG(hi - lo) + 1);
    // Cutting `lo` to a whole number can land below the range: from 1.5 to 4.2 the draw is 1, 2 or
    // 3, and 1 is replaced by the first end.
    return whole >= lo && whole <= hi ? TagValue::of_rational(whole, 1) : c.first;
}

// Sets a value the caller chose and notes it; judging the status is left to the caller.
LONG set_noted(App &app, WORD tag, const TagValue &v)
{
    const LONG status = app.set(tag, v);
    app.note(tag_name(tag) + " := " + v.show() + " -> " + status_text(status));
    return status;
}

void act_set_choice(App &app, Rng &rng)
{
    set_drawn(
        app, rng, "its choice", [](App &, WORD, WORD, const Choice &c, Rng &r) { return value_of_choice(c, r); }, true);
}

void act_set_outside(App &app, Rng &rng)
{
    set_drawn(app, rng, "just outside", [](App &, WORD, WORD type, const Choice &c, Rng &r) {
        return value_outside(c, type, r);
    });
}

void act_set_other_type(App &app, Rng &rng)
{
    set_drawn(app, rng, "another type", [](App &, WORD, WORD type, const Choice &, Rng &r) {
        return value_of_other_type(type, r);
    });
}

void act_set_odd(App &app, Rng &rng)
{
    set_drawn(app, rng, "odd", [](App &a, WORD tag, WORD type, const Choice &, Rng &r) {
        return odd_value(a, tag, type, r);
    });
}

// A get of the tag's type, its default, another type, its length or type;
// a text into a buffer of a length drawn.
void act_get(App &app, Rng &rng)
{
    // Every length is well below the 1024 bytes of the buffer, so filled bytes remain behind it to
    // show an overrun. A length of 1 has room for the end mark alone.
    static const WORD lengths[] = {1, 2, 8, 40, 255, 512};
    const WORD tag = any_tag(app, rng);
    const WORD type = app.type_of(tag);
    const bool defaults = rng.chance(25);
    // The draw among three types can hit the tag's own again, so about 13 gets in 100 ask for a
    // truly different type.
    const WORD asType = rng.chance(80) ? type : WORD(rng.pick(std::vector<WORD>{TIFF_LONG, TIFF_RATIONAL, TIFF_ASCII}));
    DWORD message = 0;
    if (rng.chance(15)) {
        message = rng.chance(50) ? PIX_TAG_GET_LENGTH : PIX_TAG_GET_TYPE;
        LONG out = 0;
        const LONG status = app.call(message, tag, ptr(&out));
        app.note(std::string(message_name(message)) + " " + tag_name(tag) + " -> " + status_text(status));
        return;
    }
    std::vector<unsigned char> buffer(1024, 0xCD);
    WORD length = 0;
    LONG status = 0;
    if (asType == TIFF_ASCII) {
        message = defaults ? PIX_TAG_GET_ASCII_DEF : PIX_TAG_GET_ASCII;
        length = lengths[rng.below(6)];
        status = app.call(message, tag_arg(tag, length), ptr(buffer.data()));
        check_text_within(app, message, tag, buffer, length, status);
    } else {
        message = asType == TIFF_RATIONAL ? (defaults ? PIX_TAG_GET_RATIONAL_DEF : PIX_TAG_GET_RATIONAL)
                                          : (defaults ? PIX_TAG_GET_LONG_DEF : PIX_TAG_GET_LONG);
        status = app.call(message, tag, ptr(buffer.data()));
    }
    app.note(std::string(message_name(message)) + " " + tag_name(tag) +
             (length ? " into " + std::to_string(length) + " bytes" : std::string()) + " -> " + status_text(status));
}

// The choice's flags, count and one entry: inside the choice, at a special
// index, or past its end; a text's length agrees with the text.
void act_choice_read(App &app, Rng &rng)
{
    const WORD tag = any_tag(app, rng);
    const WORD type = app.type_of(tag);
    LONG flags = 0;
    WORD count = 0;
    LONG status = app.call(PIX_CHOICE_GET_FLAGS, tag, ptr(&flags));
    // The count is asked only after the flags answered 0, and its status then replaces theirs in
    // the note. After a failure the count stays 0, and the ordinary index is 0.
    if (status == 0)
        status = app.call(PIX_CHOICE_GET_COUNT, tag, ptr(&count));
    WORD index = 0;
    switch (rng.below(4)) {
    case 0: index = WORD(rng.below(count ? count : 1)); break;
    case 1: index = WORD(rng.pick(std::vector<LONG>{PIX_CHOICE_FIRST, PIX_CHOICE_LAST, PIX_CHOICE_STEP})); break;
    // Indexes start at 0, so the count itself is the first index past the end: with 5 entries,
    // index 5.
    case 2: index = count; break;
    default: index = WORD(count + 7); break;
    }
    std::vector<char> buffer(4096, '\0');
    LONG entry = 0;
    if (type == TIFF_ASCII) {
        WORD length = 0;
        const LONG lengthStatus = app.call(PIX_CHOICE_GET_ASCII_LEN, tag_arg(tag, index), ptr(&length));
        // The text is fetched only when its announced length fits the 4096 bytes of the buffer
        // with room to spare; otherwise -1 marks the entry as not read. If the length call leaves
        // 0, the text is still fetched.
        entry = length < 4000 ? app.call(PIX_CHOICE_GET_ASCII, tag_arg(tag, index), ptr(buffer.data())) : -1;
        // The length includes the end mark: "Letter" must answer 7. The two are compared only when
        // both calls answered 0.
        if (lengthStatus == 0 && entry == 0 && length != strlen(buffer.data()) + 1)
            app.fail("choice-length-agrees", tag_name(tag) + " entry " + std::to_string(index) + ": length " +
                                                 std::to_string(length) + " for the text \"" + buffer.data() + "\"");
    } else {
        entry = app.call(type == TIFF_RATIONAL ? PIX_CHOICE_GET_RATIONAL : PIX_CHOICE_GET_LONG, tag_arg(tag, index),
                         ptr(buffer.data()));
    }
    app.note("choice of " + tag_name(tag) + ": flags -> " + status_text(status) + ", entry " + std::to_string(index) +
             " of " + std::to_string(count) + " -> " + status_text(entry));
}
