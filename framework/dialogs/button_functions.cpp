// The button functions that the framework exports for dialog templates:
// every tag back to its default, and the gamma table and dither pattern
// readers. None lets anything thrown leave it: a failure is its answer.
#include "dialog_functions.h"

#include "driver_base.h"
#include "isis.h"
#include "isis_tags.h"
#include "tag_base.h"
#include "trace.h"

namespace {

// Turns every outcome into a status: 0 when the body returns, a thrown LONG unchanged,
// PIX_ERR_SOFTWARE for anything else thrown. The body itself answers nothing and can fail only by
// throwing. A null driver is refused before the body runs, so bodies use it unchecked.
template <class Body> LONG guarded(SDKDriverBaseC *d, const char *name, Body body)
{
    if (!d)
        return PIX_ERR_BAD_PARAMETER;
    try {
        body();
        return 0;
    } catch (LONG status) {
        SDKPrintf("%s: status %ld\n", name, status);
        return status;
    } catch (...) {
        SDKPrintf("%s failed\n", name);
        return PIX_ERR_SOFTWARE;
    }
}

LONG read_dither(SDKDriverBaseC *d, HWND button, WORD pattern, WORD height, WORD width, const char *name)
{
    return guarded(d, name, [&] {
        // A driver without the pattern tag has nothing to read, and the answer is still 0. The
        // height and width tags are optional here: each is passed on as null if not found.
        if (SDKTagBaseC *patternTag = d->FindTagNE(pattern))
            d->ReadDitherPattern(patternTag, d->FindTagNE(height), d->FindTagNE(width), button);
    });
}

LONG read_gamma(SDKDriverBaseC *d, HWND button, WORD table, WORD count, const char *name)
{
    return guarded(d, name, [&] {
        // As with the dither pattern, no table tag means nothing to do and the answer 0; the count
        // tag may be null.
        if (SDKTagBaseC *tableTag = d->FindTagNE(table))
            d->ReadGammaTable(tableTag, d->FindTagNE(count), button);
    });
}

} // namespace

// Every tag to its default but UseOldAffects, which keeps its value.
extern "C" LONG WINAPI SDKDefaultFunc(SDKDriverBaseC *d, HWND)
{
    return guarded(d, "SDKDefaultFunc", [d] {
        SDKTagBaseC *oldAffects = d->FindTagNE(ISIS_TAG_USE_OLD_AFFECTS);
        // Saved first because the reset below covers this tag too. If it holds 1 and its default
        // is 0, it goes from 1 to 0 and back to 1.
        if (oldAffects)
            oldAffects->SaveValue();
        try {
            d->TagSetDefault(0);
        } catch (...) {
            if (oldAffects)
                oldAffects->RestoreValue(); // its save does not outlive the call
            throw;
        }
        if (oldAffects)
            oldAffects->RestoreValue();
        // Comes after the restore, so that the controls show the kept value and not the default. A
        // reset that throws never gets here.
        d->UpdateControls(1);
    });
}

// Templates name this function in a push button's text, and SDKPushFuncC looks it up by that name.
// Renaming it or changing its two arguments would break the lookup or the call.
extern "C" LONG WINAPI SDKDitherAReadFunc(SDKDriverBaseC *d, HWND button)
{
    return read_dither(d, button, ISIS_TAG_DITHER_PATTERN_A, ISIS_TAG_DITHER_HEIGHT_A, ISIS_TAG_DITHER_WIDTH_A,
                       "SDKDitherAReadFunc");
}

extern "C" LONG WINAPI SDKDitherBReadFunc(SDKDriverBaseC *d, HWND button)
{
    return read_dither(d, button, ISIS_TAG_DITHER_PATTERN_B, ISIS_TAG_DITHER_HEIGHT_B, ISIS_TAG_DITHER_WIDTH_B,
                       "SDKDitherBReadFunc");
}

// A push button passes no hint of which table it wants, so each gamma table has its own exported
// function.
extern "C" LONG WINAPI SDKGammaMonoReadFunc(SDKDriverBaseC *d, HWND button)
{
    return read_gamma(d, button, ISIS_TAG_GAMMA_TABLE_MONO, ISIS_TAG_GAMMA_COUNT_MONO, "SDKGammaMonoReadFunc");
}

extern "C" LONG WINAPI SDKGammaRedReadFunc(SDKDriverBaseC *d, HWND button)
{
    return read_gamma(d, button, ISIS_TAG_GAMMA_TABLE_RED, ISIS_TAG_GAMMA_COUNT_RED, "SDKGammaRedReadFunc");
}

extern "C" LONG WINAPI SDKGammaGreenReadFunc(SDKDriverBaseC *d, HWND button)
{
    return read_gamma(d, button, ISIS_TAG_GAMMA_TABLE_GREEN, ISIS_TAG_GAMMA_COUNT_GREEN, "SDKGammaGreenReadFunc");
}

extern "C" LONG WINAPI SDKGammaBlueReadFunc(SDKDriverBaseC *d, HWND button)
{
    return read_gamma(d, button, ISIS_TAG_GAMMA_TABLE_BLUE, ISIS_TAG_GAMMA_COUNT_BLUE, "SDKGammaBlueReadFunc");
}
