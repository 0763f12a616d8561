/*
 * Both searches walk the module's string table through SDKModelName and stop at its first failure,
 * so a gap in the numbers hides the models after it.
 */
#include "model_catalogue.h"

#include "driver_base.h"

#include <cstring>

bool SDKModelName(LONG id, std::string &name)
{
    char buffer[SDK_MODEL_NAME_SIZE] = {0};
    int n = LoadStringA(SDKModuleHandle(), UINT(id), buffer, int(sizeof buffer));
    if (n <= 0)
        return false;
    name.assign(buffer, size_t(n));
    return true;
}

LONG SDKFindModel(const char *name)
{
    std::string model;
    // A null name compares as empty text, which SDKModelName refuses as a model, so the search
    // ends at 0.
    for (LONG id = SDK_FIRST_MODEL; SDKModelName(id, model); ++id)
        if (_stricmp(model.c_str(), name ? name : "") == 0)
            return id;
    return 0;
}

LONG SDKFindModelPrefix(const char *text, std::string &name)
{
    LONG best = 0;
    name.clear();
    std::string model;
    for (LONG id = SDK_FIRST_MODEL; SDKModelName(id, model); ++id) {
        // With "AB" matched, "AC" is skipped but "ABC" is still compared; equal lengths keep the
        // lower number.
        if (best && model.size() <= name.size())
            continue; // the longest wins
        if (text && _strnicmp(text, model.c_str(), model.size()) == 0) {
            best = id;
            name = model;
        }
    }
    return best;
}
