// The journal of a stand-in's calls, bounded: the first entries since the
// last clear are kept and every later one is only counted, so that a long
// run (a soak of many driver cycles and pages) holds a journal of fixed size
// while a test still reads the entries of its own steps from index 0. The
// owner's lock guards it.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

template <class Entry, size_t Cap = 65536> class CappedJournalT {
public:
    static constexpr size_t kCap = Cap;

    // Kept while fewer than Cap entries are; else counted as dropped.
    void push_back(Entry entry)
    {
        if (m_entries.size() < Cap)
            m_entries.push_back(std::move(entry));
        else
            ++m_dropped;
    }
    void clear()
    {
        std::vector<Entry>().swap(m_entries);
        m_dropped = 0;
    }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const Entry &operator[](size_t i) const { return m_entries[i]; }
    typename std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return m_entries.end(); }
    // Entries not kept since the last clear.
    long dropped() const { return m_dropped; }

private:
    std::vector<Entry> m_entries;
    long m_dropped = 0;
};
