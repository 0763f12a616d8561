#include "host_settings.h"

#include <cstdio>
#include <vector>

const HostWord kHostPlaces[] = {
    {"auto", HOST_PLACE_AUTOMATIC}, {"flatbed", HOST_PLACE_FLATBED}, {"feeder", HOST_PLACE_FEEDER}, {nullptr, 0}};
const HostWord kHostSides[] = {{"simplex", 0}, {"duplex", 1}, {nullptr, 0}};
const HostMode kHostModes[] = {{"bw", 1, 1}, {"gray", 1, 8}, {"color", 3, 8}, {nullptr, 0, 0}};

namespace {

// One tag that a setting sets, and the value asked for it.
struct Asked {
    const char *option;
    std::string shown; // the value in the words of the command line
    WORD tag;
    WORD type;         // TIFF_LONG, TIFF_RATIONAL (number / 1) or TIFF_ASCII
    LONG number;
    std::string text;
    const HostWord *words; // the words of a long tag's values, or null
    const char *unit;      // after numbers
    // What the driver offers, when more than this tag's choice decides it.
    std::string (*offers)(const HostDriver &, const Asked &);
};

Asked long_asked(WORD tag, LONG value)
{
    return Asked{"", std::string(), tag, TIFF_LONG, value, std::string(), nullptr, "", nullptr};
}

// A value of the tag's type: a choice's entry, or the tag's value.
struct Entry {
    LONG value = 0, denominator = 1;
    std::string text;
};

// Entry `index` (or a special index) of the tag's choice.
bool choice_entry(const HostDriver &d, const Asked &a, WORD index, Entry *e)
{
    switch (a.type) {
    case TIFF_ASCII: return d.ChoiceAscii(a.tag, index, &e->text) >= 0;
    case TIFF_RATIONAL: return d.ChoiceRational(a.tag, index, &e->value, &e->denominator) >= 0 && e->denominator > 0;
    default: return d.ChoiceLong(a.tag, index, &e->value) >= 0;
    }
}

// The tag's value as the driver reads it back.
bool current_value(const HostDriver &d, const Asked &a, Entry *e)
{
    switch (a.type) {
    case TIFF_ASCII: return d.GetAscii(a.tag, &e->text) >= 0;
    case TIFF_RATIONAL: return d.GetRational(a.tag, &e->value, &e->denominator) >= 0 && e->denominator > 0;
    default: return d.GetLong(a.tag, &e->value) >= 0;
    }
}

// The value against the one asked: below (< 0), equal (0) or above (> 0);
// texts without regard to case, as the driver matches them.
int order_of(const Asked &a, const Entry &e)
{
    if (a.type == TIFF_ASCII)
        return lstrcmpiA(e.text.c_str(), a.text.c_str());
    const LONGLONG value = e.value, asked = LONGLONG(a.number) * e.denominator;
    return value < asked ? -1 : value > asked ? 1 : 0;
}

// The value in the words of the line.
std::string words_of(const Asked &a, const Entry &e)
{
    if (a.type == TIFF_ASCII)
        return "\"" + e.text + "\"";
    if (const char *word = a.words ? host_word_name(a.words, e.value) : nullptr)
        return word;
    char text[32];
    snprintf(text, sizeof text, "%g", double(e.value) / e.denominator);
    return text;
}

// The tag's choice: "75 to 600 dpi", "75 to 600 dpi in steps of 25",
// "75, 150, 300 dpi", "only 300 dpi"; "" when the driver does not say.
std::string choice_offers(const HostDriver &d, const Asked &a)
{
    LONG flags = 0, count = 0;
    if (d.ChoiceFlags(a.tag, &flags) < 0 || d.ChoiceCount(a.tag, &count) < 0)
        return std::string();
    if (flags & PIX_CHOICE_RANGE) {
        Entry low, high, step;
        if (!choice_entry(d, a, PIX_CHOICE_FIRST, &low) || !choice_entry(d, a, PIX_CHOICE_LAST, &high) ||
            !choice_entry(d, a, PIX_CHOICE_STEP, &step))
            return std::string();
        std::string text = words_of(a, low) + " to " + words_of(a, high) + a.unit;
        // A step of 0 divides the range finely.
        return step.value == 0 || step.value == step.denominator ? text : text + " in steps of " + words_of(a, step);
    }
    if (count == 0)
        return "nothing";
    std::string text = (flags & PIX_CHOICE_SINGLE) || count == 1 ? "only " : "";
    for (LONG i = 0; i < count; ++i) {
        Entry entry;
        if (!choice_entry(d, a, WORD(i), &entry))
            return std::string();
        text += (i ? ", " : "") + words_of(a, entry);
    }
    return text + a.unit;
}

// Whether the tag's choice has the value asked: an entry of a list, a value
// between a range's ends. A single value is the tag's current one.
bool choice_has(const HostDriver &d, const Asked &a)
{
    LONG flags = 0, count = 0;
    if (d.ChoiceFlags(a.tag, &flags) < 0 || d.ChoiceCount(a.tag, &count) < 0)
        return false;
    Entry low, high;
    if (flags & PIX_CHOICE_RANGE)
        return choice_entry(d, a, PIX_CHOICE_FIRST, &low) && choice_entry(d, a, PIX_CHOICE_LAST, &high) &&
               order_of(a, low) <= 0 && order_of(a, high) >= 0;
    for (LONG i = 0; i < count; ++i)
        if (choice_entry(d, a, WORD(i), &low) && order_of(a, low) == 0)
            return true;
    return false;
}

// A mode is two tags: the modes whose samples and bits both are offered.
std::string mode_offers(const HostDriver &d, const Asked &)
{
    std::string text;
    for (const HostMode *m = kHostModes; m->name; ++m)
        if (choice_has(d, long_asked(ISIS_TAG_SAMPLES_PER_PIXEL, m->samples)) &&
            choice_has(d, long_asked(ISIS_TAG_BITS_PER_SAMPLE, m->bits)))
            text += std::string(text.empty() ? "" : ", ") + m->name;
    return text.empty() ? "none of the modes" : text;
}

std::vector<Asked> asked_tags(const HostSettings &s)
{
    const char *placeWord = host_word_name(kHostPlaces, s.place);
    const std::string place = placeWord ? placeWord : std::to_string(s.place);
    const char *mode = host_mode_name(s.samples, s.bits);
    auto long_tag = [](const char *option, const std::string &shown, WORD tag, LONG value,
                       const HostWord *words = nullptr) {
        Asked a = long_asked(tag, value);
        a.option = option;
        a.shown = shown;
        a.words = words;
        return a;
    };
    // DocumentPlace alone picks the unit; the feeder's both sides are its
    // automatic option 1.
    std::vector<Asked> v = {
        long_tag("--place", place, HOST_TAG_DOCUMENT_PLACE, s.place, kHostPlaces),
        long_tag("--mode", mode, ISIS_TAG_SAMPLES_PER_PIXEL, s.samples),
        long_tag("--mode", mode, ISIS_TAG_BITS_PER_SAMPLE, s.bits),
    };
    v[1].offers = v[2].offers = mode_offers;
    if (s.duplex)
        v.push_back(long_tag("--sides", "duplex", HOST_TAG_FEEDER_AUTOMATIC_OPTION, 1, kHostSides));
    if (s.dpi > 0) {
        const std::string dpi = std::to_string(s.dpi);
        for (WORD tag : {ISIS_TAG_XRESOLUTION, ISIS_TAG_YRESOLUTION})
            v.push_back(Asked{"--dpi", dpi, tag, TIFF_RATIONAL, s.dpi, std::string(), nullptr, " dpi", nullptr});
    }
    if (!s.pageSize.empty())
        v.push_back(Asked{"--page-size", s.pageSize, HOST_TAG_PAGE_SIZE, TIFF_ASCII, 0, s.pageSize, nullptr, "", nullptr});
    return v;
}

LONG set(const HostDriver &d, const Asked &a)
{
    switch (a.type) {
    case TIFF_LONG: return d.SetLong(a.tag, a.number);
    case TIFF_RATIONAL: return d.SetRational(a.tag, a.number, 1);
    default: return d.SetAscii(a.tag, a.text.c_str());
    }
}

// Whether the driver reads back the value asked and its choice has it: a
// driver may keep a value that it does not scan with.
bool holds(const HostDriver &d, const Asked &a)
{
    Entry now;
    return current_value(d, a, &now) && order_of(a, now) == 0 && choice_has(d, a);
}

// "--dpi 12345: the flatbed offers 75 to 600 dpi".
std::string refusal_line(const HostDriver &d, const HostSettings &s, const Asked &a, bool changedLater)
{
    const bool unitTag = a.tag != HOST_TAG_DOCUMENT_PLACE;
    const char *unit = !unitTag ? "the scanner"
                       : s.place == HOST_PLACE_FLATBED ? "the flatbed"
                       : s.place == HOST_PLACE_FEEDER  ? "the feeder"
                                                       : "the scanner";
    std::string offers = a.offers ? a.offers(d, a) : choice_offers(d, a);
    std::string line = std::string(a.option) + " " + a.shown + ": ";
    if (changedLater)
        line += "changed by a later setting; ";
    if (offers.empty())
        return line + unit + " does not take it and does not say what it offers";
    return line + unit + " offers " + offers;
}

} // namespace

bool host_word_value(const HostWord *table, const char *name, LONG *value)
{
    for (; table->name; ++table)
        if (!lstrcmpiA(table->name, name)) {
            *value = table->value;
            return true;
        }
    return false;
}

const char *host_word_name(const HostWord *table, LONG value)
{
    for (; table->name; ++table)
        if (table->value == value)
            return table->name;
    return nullptr;
}

const HostMode *host_mode_named(const char *name)
{
    for (const HostMode *m = kHostModes; m->name; ++m)
        if (!lstrcmpiA(m->name, name))
            return m;
    return nullptr;
}

const char *host_mode_name(LONG samples, LONG bits)
{
    for (const HostMode *m = kHostModes; m->name; ++m)
        if (m->samples == samples && m->bits == bits)
            return m->name;
    return "other";
}

bool host_set_settings(const HostDriver &driver, const HostSettings &s, std::string *refusal)
{
    refusal->clear();
    const std::vector<Asked> tags = asked_tags(s);
    for (const Asked &a : tags)
        if (set(driver, a) < 0 || !holds(driver, a)) {
            *refusal = refusal_line(driver, s, a, false);
            return false;
        }
    // A later set may change an earlier tag.
    for (const Asked &a : tags)
        if (!holds(driver, a)) {
            *refusal = refusal_line(driver, s, a, true);
            return false;
        }
    return true;
}
