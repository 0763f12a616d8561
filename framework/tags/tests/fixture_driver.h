// The tag model's fixture driver: a bare SDKDriverBaseC with tags that each
// test declares for itself.
#pragma once

#include "fixture_tag.h"

class FixtureDriver : public SDKDriverBaseC {
public:
    FixtureTags tags{this};
};
