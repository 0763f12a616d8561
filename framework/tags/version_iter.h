// The version walk: visits every version of a tag by setting its index tags
// to each combination of their choice entries, the last index tag varying
// fastest, and sets the index tags back afterwards.
#pragma once

#include "isis.h"
#include "values.h"

#include <string>
#include <vector>

class SDKTagBaseC;

class SDKTagVersionIterC {
public:
    // Element -1 walks all versions; any other element visits only the
    // current version and changes no index tag.
    SDKTagVersionIterC(SDKTagBaseC *tag, LONG element);
    // Sets the index tags back when the walk was left before its end (an
    // error); errors of that are only traced.
    ~SDKTagVersionIterC();
    SDKTagVersionIterC(const SDKTagVersionIterC &) = delete;
    SDKTagVersionIterC &operator=(const SDKTagVersionIterC &) = delete;

    // Sets the first version.
    void Begin();
    // Moves to the next version and answers true, or sets the index tags
    // back and answers false when every version has been visited.
    bool Next();
    // The value of index tag k in the version visited now.
    LONG IndexValue(LONG k);
    // The value key of the version visited now: the tag's name, then "(%d)"
    // for every index tag.
    std::string ValueKey();

    // Per-tag profile writer and reader: every version as text keys, through
    // the caller's callbacks. A negative callback status is raised unchanged.
    void WriteProfile(PIXPROFILEWRITER writer, const char *section, LPVOID user);
    void ReadProfile(PIXPROFILEREADER reader, const char *section, LPVOID user);

private:
    void Start(LONG k); // index tag k to its first entry, its value saved
    void RestoreFrom(LONG k);
    // Whether entry `position` of index tag k's choice names one of the
    // tag's versions; the first such position from `position` on.
    bool Visits(LONG k, LONG position);
    LONG NextPosition(LONG k, LONG position);

    SDKTagBaseC *m_tag;
    LONG m_element;
    LONG m_mode;
    std::vector<LONG> m_saved;
    std::vector<LONG> m_counters;
    std::vector<LONG> m_limits; // entries of each index tag's choice that the walk may visit
    LONG m_started = 0; // index tags whose value is saved and not yet set back
};
