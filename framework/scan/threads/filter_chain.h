// The image-processing module's filter-chain object as the driver base uses
// it: made empty and loaded from the filter-chain tag (5408), stored back
// into that tag and its enable tag (5409), searched for the code filters.
// Creation goes through one seam; COM must be initialised on the caller's
// thread (the framework's callers do, tests call CoInitialize themselves).
#pragma once

#include "pixip.h"

typedef HRESULT (*SDKFilterChainFactoryP)(IPixFilterChain **chain);

// Test seam: the factory used instead of CoCreateInstance of the chain's
// class (null: CoCreateInstance). Answers the previous one. The product
// never calls it.
SDKFilterChainFactoryP SDKFilterChainTestSetFactory(SDKFilterChainFactoryP factory);
