// Stand-in for utility.exe, the maker's scanner utility in its shared-files
// folder. It shows nothing: it leaves a marker file (UtilityMarkerPath) that
// holds its own path and its command line, one per line, and exits with 0.
#include "companion_hooks.h"

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char self[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, self, sizeof self - 1);
    FILE *marker = fopen(UtilityMarkerPath().c_str(), "w");
    if (!marker)
        return 1;
    fprintf(marker, "%s\n%s\n", self, GetCommandLineA());
    return fclose(marker) == 0 ? 0 : 1;
}
