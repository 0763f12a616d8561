/*
 * Walks the versions of a tag like an odometer, with one counter for each index tag. Begin saves
 * the index tags' values and sets their first entries, so it has to come before Next, which
 * advances the last counter and carries towards the first. m_started tracks how many tags still
 * have to be set back, and the destructor works from it after an early exit.
 */
#include "version_iter.h"

#include "choice.h"
#include "tag_base.h"
#include "trace.h"

#include <cstdio>

namespace {

LONG choice_entry(SDKTagBaseC *indexTag, LONG position)
{
    SDKChoiceHolderC holder;
    indexTag->GetChoice(holder);
    return holder.Ref().GetLong(position);
}

LONG choice_count(SDKTagBaseC *indexTag)
{
    SDKChoiceHolderC holder;
    indexTag->GetChoice(holder);
    return holder.Ref().GetCount();
}

} // namespace

// The walk follows the index tag's choice in force, which may have become
// narrower since the tag made its versions: only entries that name one of
// the tag's versions are visited.
bool SDKTagVersionIterC::Visits(LONG k, LONG position)
{
    const SDKTagIndexC &index = m_tag->m_pIndexTags[k];
    if (position >= m_limits[k])
        return false;
    LONG value = choice_entry(index.tag, position);
    // A minimum of 2 with a range of 3 accepts 2, 3 and 4.
    return value >= index.minimum && value < index.minimum + index.range;
}

LONG SDKTagVersionIterC::NextPosition(LONG k, LONG position)
{
    while (position < m_limits[k] && !Visits(k, position))
        ++position;
    return position;
}

// For an element of 0 or more the vectors stay empty, so Begin changes nothing and Next answers
// false at once.
SDKTagVersionIterC::SDKTagVersionIterC(SDKTagBaseC *tag, LONG element)
    : m_tag(tag), m_element(element), m_mode(element < 0 ? -1 : 0)
{
    LONG n = m_mode == -1 ? m_tag->m_iIndexCount : 0;
    m_saved.assign(size_t(n), 0);
    m_counters.assign(size_t(n), 0);
    m_limits.assign(size_t(n), 0);
}

SDKTagVersionIterC::~SDKTagVersionIterC()
{
    try {
        RestoreFrom(m_started - 1);
    } catch (...) {
        SDKPrintf("version walk: index tags not set back");
    }
}

void SDKTagVersionIterC::Start(LONG k)
{
    SDKTagBaseC *indexTag = m_tag->m_pIndexTags[k].tag;
    m_saved[k] = indexTag->GetLong(0);
    m_limits[k] = choice_count(indexTag);
    LONG first = NextPosition(k, 0);
    m_counters[k] = first < m_limits[k] ? first : 0;
    // Counted before the tag is changed, so that the destructor also sets this tag back if the
    // change throws.
    m_started = k + 1;
    SDKSetIndexValue(indexTag, choice_entry(indexTag, m_counters[k]));
}

void SDKTagVersionIterC::RestoreFrom(LONG k)
{
    for (; k >= 0; --k) {
        // Lowered first, so that a tag whose setting throws is not tried again.
        m_started = k;
        SDKSetIndexValue(m_tag->m_pIndexTags[k].tag, m_saved[k]);
    }
}

void SDKTagVersionIterC::Begin()
{
    for (LONG k = 0; k < LONG(m_saved.size()); ++k)
        Start(k);
}

bool SDKTagVersionIterC::Next()
{
    for (LONG k = LONG(m_saved.size()) - 1; k >= 0; --k) {
        SDKTagBaseC *indexTag = m_tag->m_pIndexTags[k].tag;
        m_counters[k] = NextPosition(k, m_counters[k] + 1);
        if (m_counters[k] < m_limits[k]) {
            SDKSetIndexValue(indexTag, choice_entry(indexTag, m_counters[k]));
            // These tags were set back when their counters ran out, so Start saves their own
            // values, not visited ones.
            for (LONG j = k + 1; j < LONG(m_saved.size()); ++j)
                Start(j);
            return true;
        }
        m_started = k;
        SDKSetIndexValue(indexTag, m_saved[k]);
    }
    return false;
}

LONG SDKTagVersionIterC::IndexValue(LONG k)
{
    SDKTagBaseC *indexTag = m_tag->m_pIndexTags[k].tag;
    return m_mode == -1 ? choice_entry(indexTag, m_counters[k]) : indexTag->GetLong(0);
}

std::string SDKTagVersionIterC::ValueKey()
{
    std::string key = m_tag->GetName();
    for (LONG k = 0; k < m_tag->m_iIndexCount; ++k) {
        // The longest part, "(-2147483648)", takes 14 bytes with its terminator.
        char part[16];
        snprintf(part, sizeof part, "(%ld)", IndexValue(k));
        key += part;
    }
    return key;
}
