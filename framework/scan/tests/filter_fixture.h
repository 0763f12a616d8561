// The filter thread's tests: a scan test driver with the orientation and
// filter tags whose data orientation is a quarter from its scan orientation,
// so that every page goes through the run time's pipe (PIXDFLTN stand-in)
// and the PIXROT element of the PIXIP.PXN stand-in; page images, their plain
// quarter turn, and the journals of the pipe and of the module.
#pragma once

#include "scan_fixture.h"

#include "pixip.h"
#include "pixip_hooks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

constexpr WORD kScanOrientation = 275, kDataOrientation = 276, kFilterChain = 5408, kFilterChainEnabled = 5409;

std::vector<std::string> pipe_journal();
LONG journal_count(const std::vector<std::string> &journal, const std::string &line);
std::vector<std::string> pixip_journal();
// A page of `width` x `rows` pixels of `bits` bits each (1, 8 or 24), rows
// padded to whole bytes, every byte its own value.
std::vector<BYTE> page_bytes(LONG width, LONG rows, LONG bits);
// A plain clockwise quarter turn: output pixel (x, y) is input pixel
// (y, rows - 1 - x).
std::vector<BYTE> turned(const std::vector<BYTE> &in, LONG width, LONG rows, LONG bits);

class FilterThread : public ScanTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void Format(LONG bits, LONG width, LONG rows);
    // One window of `bytes` in chunks of these sizes (the rest in one more).
    static ScriptWindow Window(const std::vector<BYTE> &bytes, std::initializer_list<size_t> chunks);
    void Script(const std::vector<BYTE> &bytes, std::initializer_list<size_t> chunks);
    // One page to its end of zone; the status that ended it.
    LONG Page(std::vector<BYTE> *got);
};
