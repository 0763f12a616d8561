// Per-tag profile keys: every version of a tag written as text keys through
// a writer callback and read back through a reader callback. A save writes
// what each version reads; a restore stores what the version's choice
// offers, plainly, without a class's rules.

#include "version_iter.h"

#include "raise.h"
#include "tag.h"
#include "text_forms.h"
#include "trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr LONG kFirstReadSize = 64;
constexpr size_t kLongText = 12;     // "-2147483648" and the blank after it
constexpr size_t kRationalText = 24; // "-2147483648/-2147483648" and the blank
constexpr size_t kAsciiText = 0xFFFF; // the most an ISIS text message carries

std::string length_key(const std::string &valueKey) { return valueKey + ".Length"; }

// The value text of the current version: "%ld" per LONG element, "%ld" or
// "%ld/%ld" per RATIONAL element, separated by one blank; an ASCII tag's text.
// Each element is what a check read of the version answers, the value as
// the tag's choice brings it: what the application was told, which a
// restore in the same settings takes back.
std::string value_text(SDKTagBaseC *tag, LONG n)
{
    return tag->ReadVersion([&] {
        std::string text;
        char part[32];
        auto add = [&](const char *p) {
            if (!text.empty())
                text += ' ';
            text += p;
        };
        switch (tag->GetType()) {
        case TIFF_ASCII:
            return std::string(tag->GetAsciiCheck(false));
        case TIFF_RATIONAL:
            for (LONG i = 0; i < n; ++i) {
                const SDKRationalC r = tag->GetRationalCheck(i, false);
                if (r.den == 1)
                    snprintf(part, sizeof part, "%ld", r.num);
                else
                    snprintf(part, sizeof part, "%ld/%ld", r.num, r.den);
                add(part);
            }
            return text;
        default:
            for (LONG i = 0; i < n; ++i) {
                snprintf(part, sizeof part, "%ld", tag->GetLongCheck(i, false));
                add(part);
            }
            return text;
        }
    });
}

// Elements from a value text, each up to the next blank; elements the text
// does not reach keep their values, and so does an element that holds no
// number or whose value the version's choice does not offer.
template <class V, class Parse> void store_elements(SDKArrayOwnerC<V> &v, LONG n, const char *text, Parse parse)
{
    const char *p = text;
    for (LONG i = 0; i < n && i < v.GetCount(); ++i) {
        parse(v.At(i), p);
        const char *blank = strchr(p, ' ');
        if (!blank)
            break;
        p = blank + 1;
    }
}

void store_text(SDKTagBaseC *tag, LONG n, const char *text)
{
    SDKChoiceHolderC holder;
    tag->GetVersionChoice(holder);
    SDKChoiceAnyC &choice = holder.Ref();
    if (auto *ascii = dynamic_cast<SDKTagC<SDKStringC> *>(tag)) {
        if (!SDKChoiceOffersAscii(choice, text))
            return;
        auto &v = ascii->CurrentVector();
        if (v.GetCount() < 1)
            v.Resize(1);
        v.At(0).Set(text);
    } else if (auto *longs = dynamic_cast<SDKTagC<SDKLongC> *>(tag)) {
        store_elements(longs->CurrentVector(), n, text, [&](SDKLongC &e, const char *p) {
            LONG value = 0;
            if (SDKTextToLong(p, &value) && SDKChoiceOffersLong(choice, value))
                e.Set(value);
        });
    } else if (auto *rationals = dynamic_cast<SDKTagC<SDKRationalC> *>(tag)) {
        store_elements(rationals->CurrentVector(), n, text, [&](SDKRationalC &e, const char *p) {
            SDKRationalC value;
            if (SDKTextHoldsRational(p, &value) && SDKChoiceOffersRational(choice, value))
                e = value;
        });
    }
}

LONG element_count(SDKTagBaseC *tag) { return tag->GetType() == TIFF_ASCII ? 1 : tag->GetLength(); }

// The longest value text that a version of `n` elements can take: each
// element at its longest with a blank after it, or an ASCII tag's longest
// listed text (any text an ISIS message carries when it has no list). An
// entry longer than this is not the tag's.
size_t longest_text(SDKTagBaseC *tag, LONG n)
{
    switch (tag->GetType()) {
    case TIFF_RATIONAL:
        return kRationalText * size_t(n > 0 ? n : 1);
    case TIFF_ASCII: {
        SDKChoiceHolderC holder;
        tag->GetChoice(holder);
        SDKChoiceAnyC &choice = holder.Ref();
        if (!(choice.GetFlags() & SDK_CHOICE_LIST))
            return kAsciiText;
        size_t longest = 0;
        for (LONG i = 0; i < choice.GetCount(); ++i)
            longest = std::max(longest, strlen(choice.GetAscii(i)));
        return longest;
    }
    default:
        return kLongText * size_t(n > 0 ? n : 1);
    }
}

// The most elements a length key may give the tag: the elements its kind
// defaults to, or more when it holds more now. A tag of one element takes
// no length key (a stored one would grow it without limit).
LONG length_bound(SDKTagBaseC *tag)
{
    const LONG def = tag->GetLengthDefault(), now = tag->GetLength();
    return def > now ? def : now;
}

void check(LONG status)
{
    if (status < 0)
        SDKRaise(status);
}

} // namespace

void SDKTagVersionIterC::WriteProfile(PIXPROFILEWRITER writer, const char *section, LPVOID user)
{
    Begin();
    do {
        LONG n = element_count(m_tag);
        std::string key = ValueKey();
        if (n != 1) {
            char count[16];
            snprintf(count, sizeof count, "%ld", n);
            check(writer(section, length_key(key).c_str(), count, user));
        }
        check(writer(section, key.c_str(), value_text(m_tag, n).c_str(), user));
    } while (Next());
}

void SDKTagVersionIterC::ReadProfile(PIXPROFILEREADER reader, const char *section, LPVOID user)
{
    std::string buffer(size_t(kFirstReadSize), '\0');
    Begin();
    do {
        bool ascii = m_tag->GetType() == TIFF_ASCII;
        LONG n = element_count(m_tag);
        std::string key = ValueKey();
        if (!ascii) {
            buffer.assign(buffer.size(), '\0');
            LONG got = reader(section, length_key(key).c_str(), "", &buffer[0], LONG(buffer.size()), user);
            buffer.back() = 0;
            if (got > 0 && buffer[0]) {
                const long length = strtol(buffer.c_str(), nullptr, 10), bound = length_bound(m_tag);
                if (bound > 1 && length >= 1 && length <= bound) {
                    m_tag->SetLength(LONG(length));
                    n = LONG(length);
                }
            }
        }
        // The buffer doubles while the answer fills it, up to the longest
        // text the tag takes: an entry longer than that is skipped, as one
        // of the wrong type is, and the restore goes on.
        const size_t longest = longest_text(m_tag, n);
        bool fits = true;
        for (;;) {
            buffer.assign(buffer.size(), '\0');
            LONG size = LONG(buffer.size());
            LONG got = reader(section, key.c_str(), "", &buffer[0], size, user);
            check(got);
            buffer.back() = 0;
            if (got < size - 1)
                break;
            if (size_t(size) - 1 > longest) {
                SDKPrintf("ReadProfile: %s is longer than %s takes, skipped\n", key.c_str(), m_tag->GetName());
                fits = false;
                break;
            }
            buffer.resize(size_t(size) * 2);
        }
        if (fits && buffer[0])
            store_text(m_tag, n, buffer.c_str());
    } while (Next());
}
