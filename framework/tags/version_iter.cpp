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
    const SDKTagIndexC &index = tag_->m_pIndexTags[k];
    if (position >= limits_[k])
        return false;
    LONG value = choice_entry(index.tag, position);
    return value >= index.minimum && value < index.minimum + index.range;
}

LONG SDKTagVersionIterC::NextPosition(LONG k, LONG position)
{
    while (position < limits_[k] && !Visits(k, position))
        ++position;
    return position;
}

SDKTagVersionIterC::SDKTagVersionIterC(SDKTagBaseC *tag, LONG element)
    : tag_(tag), element_(element), mode_(element < 0 ? -1 : 0)
{
    LONG n = mode_ == -1 ? tag_->m_iIndexCount : 0;
    saved_.assign(size_t(n), 0);
    counters_.assign(size_t(n), 0);
    limits_.assign(size_t(n), 0);
}

SDKTagVersionIterC::~SDKTagVersionIterC()
{
    try {
        RestoreFrom(started_ - 1);
    } catch (...) {
        SDKPrintf("version walk: index tags not set back");
    }
}

void SDKTagVersionIterC::Start(LONG k)
{
    SDKTagBaseC *indexTag = tag_->m_pIndexTags[k].tag;
    saved_[k] = indexTag->GetLong(0);
    limits_[k] = choice_count(indexTag);
    LONG first = NextPosition(k, 0);
    counters_[k] = first < limits_[k] ? first : 0;
    started_ = k + 1;
    SDKSetIndexValue(indexTag, choice_entry(indexTag, counters_[k]));
}

void SDKTagVersionIterC::RestoreFrom(LONG k)
{
    for (; k >= 0; --k) {
        started_ = k;
        SDKSetIndexValue(tag_->m_pIndexTags[k].tag, saved_[k]);
    }
}

void SDKTagVersionIterC::Begin()
{
    for (LONG k = 0; k < LONG(saved_.size()); ++k)
        Start(k);
}

bool SDKTagVersionIterC::Next()
{
    for (LONG k = LONG(saved_.size()) - 1; k >= 0; --k) {
        SDKTagBaseC *indexTag = tag_->m_pIndexTags[k].tag;
        counters_[k] = NextPosition(k, counters_[k] + 1);
        if (counters_[k] < limits_[k]) {
            SDKSetIndexValue(indexTag, choice_entry(indexTag, counters_[k]));
            for (LONG j = k + 1; j < LONG(saved_.size()); ++j)
                Start(j);
            return true;
        }
        started_ = k;
        SDKSetIndexValue(indexTag, saved_[k]);
    }
    return false;
}

LONG SDKTagVersionIterC::IndexValue(LONG k)
{
    SDKTagBaseC *indexTag = tag_->m_pIndexTags[k].tag;
    return mode_ == -1 ? choice_entry(indexTag, counters_[k]) : indexTag->GetLong(0);
}

std::string SDKTagVersionIterC::ValueKey()
{
    std::string key = tag_->GetName();
    for (LONG k = 0; k < tag_->m_iIndexCount; ++k) {
        char part[16];
        snprintf(part, sizeof part, "(%ld)", IndexValue(k));
        key += part;
    }
    return key;
}
