// A recorded sequence (journal entries, log lines, calls) compared with the
// expected table; both sides printed on a mismatch.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One entry a line, indented.
std::string joined(const std::vector<std::string> &entries);

// Success when both are equal; otherwise a failure printing both sides.
::testing::AssertionResult same_sequence(const std::vector<std::string> &actual,
                                         const std::vector<std::string> &expected);

// EXPECT_SEQUENCE(actual, expected): `expected` may be a braced list.
#define EXPECT_SEQUENCE(actual, ...) EXPECT_TRUE(same_sequence((actual), std::vector<std::string>(__VA_ARGS__)))
