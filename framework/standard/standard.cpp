// The steps that every standard class shares: numbers, row choices, index
// tags, choice texts, localised patterns and the dialog-present probe.
#include "standard.h"

#include "localize.h"
#include "raise.h"
#include "text_forms.h"
#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The conversion directives of a printf pattern, in order, each as written
// from its "%" to its conversion letter; "%%" is none.
std::vector<std::string> directives(const char *pattern)
{
    // "Page %d of %-5ld, 100%%" gives "%d" and "%-5ld". A null pattern gives an empty list, the
    // same as a text without directives.
    std::vector<std::string> out;
    for (const char *p = pattern ? pattern : ""; *p; ++p) {
        if (*p != '%')
            continue;
        // Steps over the second percent sign as well, which would otherwise be taken for the start
        // of a directive.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        const char *start = p++;
        // Passes flags, width, precision and length letters. The test of *p is needed because
        // strchr also finds the terminating null, and the loop would run past the end of the
        // pattern.
        while (*p && strchr("-+ #0123456789.*hlLqjzt", *p))
            ++p;
        if (!*p) {
            out.emplace_back(start); // an unfinished directive: never equal to a finished one
            break;
        }
        out.emplace_back(start, size_t(p - start + 1));
    }
    return out;
}

} // namespace

SDKDriverBaseC &SDKStdDriver(SDKTagBaseC *tag)
{
    SDKDriverBaseC *driver = tag ? static_cast<SDKDriverBaseC *>(tag->GetDriver()) : nullptr;
    if (!driver) {
        SDKPrintf("bad; standard tag without a driver");
        SDKRaise(PIX_ERR_SOFTWARE);
    }
    return *driver;
}

WORD SDKStdTagNumber(const SDKStdRowC &row, SDKTagBaseC *tag)
{
    // The driver is fetched only for a row with a condition, so a row without one answers its
    // number even for a tag outside a driver.
    if (row.numberedWhen && !row.numberedWhen(SDKStdDriver(tag)))
        return 0;
    return row.number;
}

bool SDKStdRowChoice(const SDKStdRowC &row, SDKTagBaseC *tag, SDKChoiceHolderC &holder)
{
    switch (row.choice) {
    case SDK_STDCHOICE_LIST:
        holder.Attach(new SDKChoiceLongListC(row.count, row.values, row.defaultValue));
        return true;
    case SDK_STDCHOICE_RANGE:
        SDKStdAttachRange(holder, row.values[0], row.values[1], row.values[2], row.defaultValue);
        return true;
    case SDK_STDCHOICE_BUILT:
        // The build function must attach a choice itself: the answer is true whatever it does, and
        // the caller then does not fall back to the typed choice.
        row.build(*tag, SDKStdDriver(tag), holder);
        return true;
    default:
        return false;
    }
}

// One list per kind, shared by every class and every driver: Initialize
// only reads it, and each tag keeps its own index entries.
SDKIndexTagRefC *SDKStdIndexTags(SDKStdIndexE index, LONG &count)
{
    static SDKIndexTagRefC windowOnly[] = {{nullptr, "Window"}};
    static SDKIndexTagRefC windowAndSub[] = {{nullptr, "Window"}, {nullptr, "SubWindow"}};
    switch (index) {
    case SDK_INDEX_WINDOW:
        count = 1;
        return windowOnly;
    case SDK_INDEX_WINDOW_SUBWINDOW:
        count = 2;
        return windowAndSub;
    default:
        // The count is set on this path too, so a caller never reads an old value beside the null
        // pointer.
        count = 0;
        return nullptr;
    }
}

const char *SDKStdChoiceText(const SDKStdRowC &row, SDKTagBaseC *tag, LONG index)
{
    if (!row.texts)
        return nullptr;
    LONG key = index;
    // Turns the position into the value found there, using the tag's own current choice. In a
    // choice of 0 and 3, index 1 looks up key 3; a row with textsByIndex would look up key 1.
    if (!row.textsByIndex) {
        SDKChoiceHolderC holder;
        tag->GetChoice(holder);
        key = holder.Ref().GetLong(index);
    }
    return SDKTagLocalText(tag, SDKIdName(row.texts, key, ""));
}

bool SDKStdSameDirectives(const char *english, const char *translated)
{
    // Text and order must both match: "%d %s" differs from "%s %d", and "%d" from "%ld". A
    // translation may change the words around the directives but not reorder the arguments.
    return directives(english) == directives(translated);
}

void SDKStdFormatText(SDKTagBaseC *tag, char *buffer, size_t size, const char *english, ...)
{
    if (!buffer || size == 0)
        return;
    std::string pattern;
    {
        // The inner block ends the guard before any formatting; the pattern is kept in a string of
        // its own.
        SDKLocGuardC guard(tag ? tag->GetDriver() : nullptr);
        pattern = SDKLocalize(english);
    }
    // The arguments were passed to suit the English pattern, so a translation with "%s" in place
    // of "%d" would make vsnprintf read a number as a pointer.
    if (!SDKStdSameDirectives(english, pattern.c_str()))
        pattern = english ? english : "";
    va_list args;
    va_start(args, english);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Text that does not fit is cut off and still terminated, since size is at least 1 here.
    vsnprintf(buffer, size, pattern.c_str(), args);
#pragma GCC diagnostic pop
    va_end(args);
}

LONG SDKStdValue(SDKTagBaseC *tag, LONG absent, LONG index) { return tag ? tag->GetLong(index) : absent; }

SDKTagBaseC &SDKStdRequired(SDKTagBaseC *tag)
{
    // Relies on SDKRaise not returning, as the pointer is dereferenced right after.
    if (!tag)
        SDKRaise(PIX_ERR_TAG_NOT_FOUND);
    return *tag;
}

bool SDKStdDialogPresent(const char *name)
{
    if (!name)
        return false;
    // Spelled out in the narrow form because RT_DIALOG follows the UNICODE setting, while
    // FindResourceExA takes narrow strings.
    const LPCSTR kDialogType = MAKEINTRESOURCEA(5); // RT_DIALOG
    return FindResourceExA(SDKModuleHandle(), kDialogType, name, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)) !=
           nullptr;
}

SDKStdOwnedListC &SDKStdAttachList(SDKChoiceHolderC &holder, size_t capacity)
{
    auto *list = new SDKStdOwnedListC(capacity);
    // Attached while still empty; the reference returned for filling is good only as long as the
    // holder keeps this list.
    holder.Attach(list);
    return *list;
}

void SDKStdAttachValue(SDKChoiceHolderC &holder, LONG value) { holder.Attach(new SDKChoiceDisabledLongC(value)); }

void SDKStdAttachRange(SDKChoiceHolderC &holder, LONG minimum, LONG maximum, LONG step, LONG def, LONG defaultLength)
{
    // SDKChoiceRangeC takes rationals, so each LONG is wrapped; the default comes after the step.
    holder.Attach(new SDKChoiceRangeC(SDKRationalC(minimum), SDKRationalC(maximum), SDKRationalC(step),
                                      SDKRationalC(def), defaultLength));
}
