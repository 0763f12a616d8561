// Every standard tag class of the framework, for a driver's tag set.
#pragma once

#include "area_tags.h"
#include "brightness_tags.h"
#include "filter_tags.h"
#include "format_tags.h"
#include "resolution_tags.h"
#include "scan_tags.h"
#include "window_tags.h"
