// A step whose failure the caller goes on after: the raised status is
// traced, never dropped unseen.
#pragma once

#include <windows.h>

#include "trace.h"

// Runs `step`; a raised status is traced as "<what> failed (<status>)" in
// `category` and answered instead of raised. Answers 0 when the step ran.
template <class Step> LONG SDKTryStep(LONG category, const char *what, Step step)
{
    try {
        step();
        return 0;
    } catch (LONG status) {
        SDKPrintfCat(category, "%s failed (%ld)\n", what, long(status));
        return status;
    }
}
