// Test hooks that change what the units offer: the choice of any feeder tag,
// the feeder's pages, the units' strings and revision texts. Choices and
// pages also reach the feeder units already alive.
#include "sim.h"

#include <algorithm>
#include <cstring>

#include "feeder_tags.h"
#include "isis.h"
#include "units.h"

namespace {

// Turns what a test hands in into the simulator's own values and stores it in the shared
// configuration, which is touched only under its lock. Each answering hook checks its whole input
// before it stores anything, so a refused call leaves the old setting in force. Choices and pages
// are then applied to the feeder units once the lock is released; strings and revisions are just
// stored.
constexpr LONG kBad = PIX_ERR_BAD_PARAMETER;
constexpr size_t kNameMax = 256;
constexpr LONG kRevisionBytes = 20;

// A test's value as a tag of `type` holds it; false for a denominator of 0.
bool to_value(WORD type, const DOV_TEST_VALUE &in, SimValue *out)
{
    if (type == TIFF_ASCII) {
        *out = SimValue::Text(in.text);
    } else if (type == TIFF_RATIONAL) {
        if (in.denominator == 0)
            return false;
        *out = SimValue::Rational(in.value, in.denominator);
    } else {
        *out = SimValue::Long(in.value);
    }
    return true;
}

// Checks and converts in one pass, so a refusal can leave *out half filled; the caller then drops
// it. The default is converted last and is not compared with the list or range.
LONG to_choice(WORD type, const DOV_TEST_CHOICE &in, SimChoice *out)
{
    if (in.kind == DOV_CHOICE_LIST) {
        if (in.count < 0 || (in.count > 0 && !in.items))
            return kBad;
        for (LONG i = 0; i < in.count; ++i) {
            SimValue v;
            if (!to_value(type, in.items[i], &v))
                return kBad;
            out->items.push_back(v);
        }
    } else if (in.kind == DOV_CHOICE_RANGE && type != TIFF_ASCII) {
        out->kind = SimChoiceKind::Range;
        if (!to_value(type, in.min, &out->min) || !to_value(type, in.max, &out->max) ||
            !to_value(type, in.step, &out->step))
            return kBad;
        // A minimum equal to the maximum passes, which allows a range of one value such as 1 to 1.
        // A step of 0 passes too.
        if (sim_compare(out->min, out->max) > 0 || out->step.l < 0)
            return kBad;
    } else {
        return kBad;
    }
    return to_value(type, in.def, &out->def) ? 0 : kBad;
}

// Packed inches (DovPackInches) as a number; a denominator of 0 counts as 1.
double inches(DWORD packed)
{
    // The numerator is the low word and the denominator the high one: 0x00020011 is 17/2, so 8.5
    // inches.
    DWORD denominator = packed >> 16;
    return double(packed & 0xFFFF) / (denominator ? denominator : 1);
}

} // namespace

extern "C" {

LONG WINAPI DovTestSetFeederChoiceEx(WORD tag, const DOV_TEST_CHOICE *choice)
{
    return sim_guard([&] {
        WORD type = sim_feeder_type(tag);
        if (!type)
            return LONG(PIX_ERR_TAG_NOT_FOUND);
        SimChoice c;
        if (choice) {
            LONG status = to_choice(type, *choice, &c);
            if (status)
                return status;
        }
        {
            SDKLockGuardC g(sim_config().lock);
            if (choice)
                sim_config().feederChoices[tag] = c;
            else
                sim_config().feederChoices.erase(tag);
        }
        sim_apply_feeder_choice(tag);
        return LONG(0);
    });
}

LONG WINAPI DovTestSetFeederPages(LONG count, const DOV_TEST_PAGE *pages)
{
    return sim_guard([&] {
        if (count < 0 || (count > 0 && !pages))
            return kBad;
        std::vector<SimPageSize> list;
        for (LONG i = 0; i < count; ++i) {
            const DOV_TEST_PAGE &p = pages[i];
            // A numerator of 0 is refused, while a denominator of 0 passes because inches() reads
            // it as 1.
            if (!p.name || !p.name[0] || strnlen(p.name, kNameMax) >= kNameMax || !(p.width & 0xFFFF) ||
                !(p.length & 0xFFFF))
                return kBad;
            list.push_back({p.name, inches(p.width), inches(p.length)});
        }
        {
            SDKLockGuardC g(sim_config().lock);
            sim_config().feederPages = list;
        }
        sim_apply_feeder_choice(FT_PAGE_SIZE);
        return LONG(0);
    });
}

void WINAPI DovTestSetString(LONG unit, LONG code, LPCSTR text)
{
    if (unit != DOV_UNIT_FEEDER && unit != DOV_UNIT_FLATBED)
        return;
    sim_guard([&] {
        SDKLockGuardC g(sim_config().lock);
        // Only the low 16 bits count, as a signed number: 0xFF80 and -128 name the same string.
        std::pair<LONG, LONG> key(unit, SHORT(code));
        if (text)
            sim_config().strings[key] = text;
        else
            sim_config().strings.erase(key);
        return LONG(0);
    });
}

void WINAPI DovTestSetRevision(LONG unit, const char *text, LONG length)
{
    if (unit != DOV_UNIT_FEEDER && unit != DOV_UNIT_FLATBED)
        return;
    sim_guard([&] {
        SDKLockGuardC g(sim_config().lock);
        // The length is clamped to 0..20, so 25 takes 20 bytes and -3 gives an empty text. The
        // bytes need no terminator.
        if (text)
            sim_config().revisions[unit] = std::string(text, size_t(std::max(0L, std::min(length, kRevisionBytes))));
        else
            sim_config().revisions.erase(unit);
        return LONG(0);
    });
}

} // extern "C"
