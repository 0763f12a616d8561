// A recorded sequence (journal entries, log lines, calls) compared with the
// expected table; both sides printed on a mismatch.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One entry a line, indented.
std::string joined(const std::vector<std::string> &entries);

#define EXPECT_SEQUENCE(actual, expected)                                                                      \
    do {                                                                                                       \
        auto a_ = (actual);                                                                                    \
        std::vector<std::string> e_ = expected;                                                                \
        EXPECT_EQ(a_, e_) << "actual:\n" << joined(a_) << "expected:\n" << joined(e_);                        \
    } while (0)
