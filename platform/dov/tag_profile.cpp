// The settings-file messages of the simulated tag driver: every saved tag,
// every window, as text keys through an INI file or the caller's callbacks.
#include "tag_driver.h"

#include <cstdio>
#include <cstdlib>

#include "isis.h"

namespace {

constexpr LONG kMaxElements = 16;
constexpr LONG kFirstRead = 64;
constexpr LONG kLargestRead = 1024;
constexpr const char *kDefaultFile = "SETSCAN.INI";

std::string value_text(WORD type, const std::vector<SimValue> &elements)
{
    if (type == TIFF_ASCII)
        return elements.empty() ? std::string() : elements[0].text;
    std::string text;
    for (const SimValue &e : elements) {
        char part[32];
        if (type == TIFF_RATIONAL && e.d != 1)
            snprintf(part, sizeof part, "%ld/%ld", long(e.l), long(e.d));
        else
            snprintf(part, sizeof part, "%ld", long(e.l));
        if (!text.empty())
            text += ' ';
        text += part;
    }
    return text;
}

// Parses the elements of a value text; false when it holds none.
bool parse_values(WORD type, const char *text, std::vector<SimValue> *elements)
{
    elements->clear();
    if (type == TIFF_ASCII) {
        elements->push_back(SimValue::Text(text));
        return true;
    }
    const char *p = text;
    while (*p && elements->size() < size_t(kMaxElements)) {
        char *end = nullptr;
        long n = strtol(p, &end, 10);
        if (end == p)
            break;
        long d = 1;
        if (*end == '/') {
            const char *q = end + 1;
            d = strtol(q, &end, 10);
            if (end == q || d == 0)
                return false;
        }
        elements->push_back(type == TIFF_RATIONAL ? SimValue::Rational(n, d) : SimValue::Long(n));
        p = end;
        while (*p == ' ')
            ++p;
    }
    return !elements->empty();
}

struct IniTarget {
    const char *section;
    const char *file;
};

LONG WINAPI ini_writer(LPCSTR, LPCSTR key, LPCSTR value, LPVOID user)
{
    const IniTarget *t = static_cast<const IniTarget *>(user);
    return WritePrivateProfileStringA(t->section, key, value, t->file) ? 0 : -4512;
}

LONG WINAPI ini_reader(LPCSTR, LPCSTR key, LPCSTR def, LPSTR buffer, LONG size, LPVOID user)
{
    const IniTarget *t = static_cast<const IniTarget *>(user);
    return LONG(GetPrivateProfileStringA(t->section, key, def, buffer, DWORD(size), t->file));
}

// Profile key of one version: the name, and "(window)" for a windowed tag.
std::string profile_key(const SimTagRow &r, size_t version)
{
    if (!(r.flags & SIM_WINDOWED))
        return r.name;
    return std::string(r.name) + "(" + std::to_string(LONG(version) + SIM_WINDOW_MIN) + ")";
}

bool stored_version(const SimTagRow &r, size_t version)
{
    return !(r.flags & SIM_WINDOWED) || LONG(version) + SIM_WINDOW_MIN != 0;
}

} // namespace

// Writes every saved tag, every window; a negative writer answer ends it.
// Without a writer: the profile file `user` (or SETSCAN.INI), in `section`.
LONG SimTagDriver::OnSaveFile(SimProfileWriter writer, LPCSTR section, LPVOID user)
{
    IniTarget target{section ? section : section_.c_str(), user ? static_cast<const char *>(user) : kDefaultFile};
    if (!writer) {
        writer = ini_writer;
        user = &target;
    }
    for (WORD t : order_) {
        const State &s = tags_[t];
        if (!(s.row->flags & SIM_SAVED))
            continue;
        for (size_t v = 0; v < s.versions.size(); ++v) {
            if (!stored_version(*s.row, v))
                continue;
            LONG status = writer(section_.c_str(), profile_key(*s.row, v).c_str(),
                                 value_text(s.row->type, s.versions[v]).c_str(), user);
            if (status < 0)
                return status;
        }
    }
    return 0;
}

// Reads every saved tag back; a missing key or a value the tag refuses
// leaves that version as it was.
LONG SimTagDriver::OnRestoreFile(SimProfileReader reader, LPCSTR section, LPVOID user)
{
    IniTarget target{section ? section : section_.c_str(), user ? static_cast<const char *>(user) : kDefaultFile};
    if (!reader) {
        reader = ini_reader;
        user = &target;
    }
    for (WORD t : order_) {
        State &s = tags_[t];
        if (!(s.row->flags & SIM_SAVED))
            continue;
        auto before = s.versions;
        for (size_t v = 0; v < s.versions.size(); ++v) {
            if (!stored_version(*s.row, v))
                continue;
            // As the profile functions are asked: a text that fills the
            // buffer may have been cut, so it is read again in a larger one.
            std::string buffer;
            for (LONG size = kFirstRead;; size *= 2) {
                buffer.assign(size_t(size), '\0');
                LONG n = reader(section_.c_str(), profile_key(*s.row, v).c_str(), "", &buffer[0], size, user);
                if (n < 0)
                    return n;
                buffer.back() = 0;
                if (n < size - 1 || size >= kLargestRead)
                    break;
            }
            std::vector<SimValue> elements;
            if (!buffer[0] || !parse_values(s.row->type, buffer.c_str(), &elements))
                continue;
            bool ok = true;
            for (SimValue &e : elements)
                ok = ok && Check(*s.row, int(v), &e) == 0;
            if (ok)
                s.versions[v] = elements;
        }
        if (s.row->changed)
            for (size_t v = 0; v < s.versions.size(); ++v)
                if (!sim_same(s.row->type, before[v][0], s.versions[v][0]))
                    s.row->changed(*this, *s.row, int(v), before[v][0]);
    }
    return 0;
}
