/*
 * Turns the command line into a HostOptions and builds the names of the image files. Parsing
 * writes each value into the options as it meets it, so after a failure they hold whatever came
 * before the bad argument, and a repeated option keeps its last value. The check of duplex against
 * the place waits until every argument is read, so the two may come in either order.
 */
#include "host_options.h"

#include <cstdlib>
#include <cstring>

#include "image_file.h"

namespace {

bool whole_number(const char *text, LONG low, LONG *value)
{
    // strtol stops at the first character that is no digit, so "30x" leaves end at the x and is
    // refused. Empty text would read as 0 with nothing left over, hence its own test. A number too
    // large for a long comes back as the largest or smallest long and fails the range. On refusal
    // *value keeps what it had.
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (!*text || *end || v < low || v > 100000)
        return false;
    *value = LONG(v);
    return true;
}

} // namespace

const char *host_usage()
{
    return "usage: scanhost [options]\n"
           "  --place flatbed|feeder|auto  where the page lies (default flatbed)\n"
           "  --mode bw|gray|color         colour mode (default color)\n"
           "  --dpi N                      resolution in dots per inch (default 300)\n"
           "  --page-size TEXT             a page size of the driver, e.g. \"A4 - 210 x 297 mm\"\n"
           "  --sides simplex|duplex       sides of each feeder sheet (default simplex)\n"
           "  --pages N                    sheets to scan, 0 until the feeder is empty (default 1)\n"
           "  --out DIR                    folder of the image files (default out)\n"
           "  --name PATTERN               file names: {page} sheet, {side} front/back, {n} window;\n"
           "                               .tif, .png or .bmp (default page{page}-{side}.tif)\n"
           "  --driver PATH                the ISIS driver module (default: where the package installs it)\n"
           "  --trace                      print the driver framework's trace at the end\n"
           "  --help                       this text\n";
}

bool host_parse_options(int argc, char **argv, HostOptions *o, std::string *error)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto bad = [&](const char *what) {
            *error = std::string("bad ") + what + (v ? std::string(": ") + v : std::string(" (missing)"));
            return false;
        };
        // The options without a value come before the test for a missing one, so they also work as
        // the last argument. Help does not end the parsing: a bad option after it still fails.
        if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            o->help = true;
            continue;
        }
        if (!strcmp(a, "--trace")) {
            o->trace = true;
            continue;
        }
        if (!v) {
            *error = std::string("unknown option or missing value: ") + a;
            return false;
        }
        // The next argument is taken as the value whatever it looks like: in "--dpi --trace" the
        // resolution is "--trace", which is refused.
        ++i;
        HostSettings &s = o->settings;
        LONG value = 0;
        if (!strcmp(a, "--place")) {
            if (!host_word_value(kHostPlaces, v, &s.place))
                return bad("place");
        } else if (!strcmp(a, "--mode")) {
            const HostMode *m = host_mode_named(v);
            if (!m)
                return bad("mode");
            s.samples = m->samples;
            s.bits = m->bits;
        } else if (!strcmp(a, "--dpi")) {
            if (!whole_number(v, 1, &s.dpi))
                return bad("resolution");
        } else if (!strcmp(a, "--page-size")) {
            s.pageSize = v;
        } else if (!strcmp(a, "--sides")) {
            if (!host_word_value(kHostSides, v, &value))
                return bad("sides");
            s.duplex = value != 0;
        } else if (!strcmp(a, "--pages")) {
            if (!whole_number(v, 0, &s.pages))
                return bad("page count");
        } else if (!strcmp(a, "--out")) {
            o->outDir = v;
        } else if (!strcmp(a, "--name")) {
            // Separators and colons are refused because host_run puts the name behind the output
            // folder and a backslash.
            if (!host_image_format_known(v) || strpbrk(v, "\\/:"))
                return bad("name pattern (a file name ending in .tif, .tiff, .png or .bmp)");
            o->pattern = v;
        } else if (!strcmp(a, "--driver")) {
            o->driver = v;
        } else {
            *error = std::string("unknown option: ") + a;
            return false;
        }
    }
    // Only the feeder turns sheets over.
    if (o->settings.duplex && o->settings.place != HOST_PLACE_FEEDER) {
        *error = "bad sides: duplex needs --place feeder";
        return false;
    }
    return true;
}

// Copies the pattern from left to right and puts a value in place of each known key; other text in
// braces stays as it is. Sheet 2, back, turns "page{page}-{side}.tif" into "page2-back.tif". For
// distinct names in a duplex scan the pattern needs {n}, or both {page} and {side}.
std::string host_file_name(const std::string &pattern, LONG sheet, bool back, LONG window)
{
    struct Field {
        const char *key;
        std::string value;
    } fields[] = {{"{page}", std::to_string(sheet)}, {"{side}", back ? "back" : "front"}, {"{n}", std::to_string(window)}};
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        bool replaced = false;
        for (const Field &f : fields) {
            size_t n = strlen(f.key);
            if (pattern.compare(i, n, f.key) == 0) {
                out += f.value;
                // Skips the key in the pattern and not the value in the output, so inserted text
                // is never searched for keys again.
                i += n;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += pattern[i++];
    }
    return out;
}
