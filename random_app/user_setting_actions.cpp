// The settings a user changes, each through PixMain as an application sets
// them: the place, the resolution, the page size, the area, the scan and
// data orientations, the colour mode, duplex and scan-ahead, with the values
// the choices offer (the area's now and then one just past its range).
#include "random_app.h"

#include "isis_tags.h"

namespace {

constexpr LONG kUsualDpi = 300; // most resolutions drawn are at most this

// An entry of the tag's choice, set and noted; nothing when it has none.
LONG set_from_choice(App &app, Rng &rng, WORD tag)
{
    const Choice c = app.choice(tag);
    if (!c.ok()) {
        app.note(tag_name(tag) + ": no choice (" + status_text(c.status) + ")");
        return c.status;
    }
    const TagValue v = value_of_choice(c, rng);
    const LONG status = set_noted(app, tag, v);
    check_choice_set(app, tag, v, c, status);
    return status;
}

void set_resolution(App &app, Rng &rng)
{
    const Choice c = app.choice(ISIS_TAG_XRESOLUTION);
    std::vector<TagValue> usual;
    for (const TagValue &v : c.items)
        if (v.den > 0 && v.num / v.den <= kUsualDpi)
            usual.push_back(v);
    const TagValue dpi = !usual.empty() && rng.chance(85) ? rng.pick(usual) : value_of_choice(c, rng);
    check_choice_set(app, ISIS_TAG_XRESOLUTION, dpi, c, set_noted(app, ISIS_TAG_XRESOLUTION, dpi));
    if (rng.chance(25))
        set_noted(app, ISIS_TAG_YRESOLUTION, dpi);
}

// One to two of the area's four tags: inside the range, at an end, or one
// past an end.
void set_area(App &app, Rng &rng)
{
    static const WORD area[] = {ISIS_TAG_XPOSITION, ISIS_TAG_YPOSITION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH};
    for (int n = rng.between(1, 2); n > 0; --n) {
        const WORD tag = area[rng.below(4)];
        const Choice c = app.choice(tag);
        if (!c.ok() || !c.range()) {
            set_from_choice(app, rng, tag);
            continue;
        }
        TagValue v = value_of_choice(c, rng);
        if (rng.chance(15))
            v = rng.chance(50) ? TagValue::of_long(c.first.num - 1) : TagValue::of_long(c.last.num + 1);
        set_noted(app, tag, v);
    }
}

void set_mode(App &app, Rng &rng)
{
    static const LONG modes[][2] = {{1, 1}, {1, 8}, {3, 8}};
    const LONG *m = modes[rng.below(3)];
    set_noted(app, ISIS_TAG_SAMPLES_PER_PIXEL, TagValue::of_long(m[0]));
    set_noted(app, ISIS_TAG_BITS_PER_SAMPLE, TagValue::of_long(m[1]));
}

} // namespace

void act_place(App &app, Rng &rng) { set_from_choice(app, rng, ISIS_TAG_DOCUMENT_PLACE); }

void act_resolution(App &app, Rng &rng) { set_resolution(app, rng); }

void act_page_size(App &app, Rng &rng) { set_from_choice(app, rng, ISIS_TAG_PAGE_SIZE); }

void act_area(App &app, Rng &rng) { set_area(app, rng); }

void act_orientation(App &app, Rng &rng)
{
    set_from_choice(app, rng, rng.chance(50) ? ISIS_TAG_SCAN_ORIENTATION : ISIS_TAG_DATA_ORIENTATION);
}

void act_colour_mode(App &app, Rng &rng) { set_mode(app, rng); }

// The feeder's automatic option (its duplex), or the scan type.
void act_duplex(App &app, Rng &rng)
{
    set_from_choice(app, rng, rng.chance(70) ? ISIS_TAG_FEEDER_AUTOMATIC_OPTION : ISIS_TAG_SCAN_TYPE);
}

void act_scan_ahead(App &app, Rng &rng)
{
    set_from_choice(app, rng, ISIS_TAG_SCAN_AHEAD);
    if (rng.chance(40))
        set_from_choice(app, rng, ISIS_TAG_SCAN_AHEAD_MAX_PAGES);
}

// Of the settings above, those that a settings file holds.
void change_saved_setting(App &app, Rng &rng)
{
    switch (rng.below(7)) {
    case 0: set_resolution(app, rng); break;
    case 1: set_from_choice(app, rng, ISIS_TAG_PAGE_SIZE); break;
    case 2: set_from_choice(app, rng, ISIS_TAG_DOCUMENT_PLACE); break;
    case 3: set_from_choice(app, rng, ISIS_TAG_DATA_ORIENTATION); break;
    case 4: set_area(app, rng); break;
    case 5: set_from_choice(app, rng, ISIS_TAG_FEEDER_AUTOMATIC_OPTION); break;
    default: set_from_choice(app, rng, ISIS_TAG_SCAN_AHEAD); break;
    }
}
