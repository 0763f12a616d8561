// Test seam of the framework driver tests: the program's operator new fails
// the next allocation after arming (with std::bad_alloc).
#pragma once

void TestFailNextAllocation(bool arm);
