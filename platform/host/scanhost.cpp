// scanhost: an ISIS application in miniature. It loads an ISIS driver module,
// creates, starts and ends a driver through PixMain and prints each status.
//
//   scanhost [--driver PATH] [--trace]
//
// --trace switches the framework trace on (all categories) for this run and
// prints it at the end.

#include "isis.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Options {
    std::string driver = "DE550.pxn";
    bool trace = false;
};

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--driver") && i + 1 < argc)
            o.driver = argv[++i];
        else if (!strcmp(argv[i], "--trace"))
            o.trace = true;
        else {
            fprintf(stderr, "usage: scanhost [--driver PATH] [--trace]\n");
            return false;
        }
    }
    return true;
}

std::string temp_file(const char *name)
{
    char dir[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

void print_file(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        fwrite(buf, 1, n, stdout);
    fclose(f);
}

LONG report(const char *step, LONG status)
{
    printf("%-8s status %ld (0x%08lx)\n", step, status, DWORD(status));
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o))
        return 2;
    std::string tracePath = temp_file("scanhost_trace.log");
    if (o.trace) {
        WritePrivateProfileStringA("Scanner", "SDKDebug", "-1", "SETSCAN.INI");
        WritePrivateProfileStringA("Scanner", "SDKDebugFile", tracePath.c_str(), "SETSCAN.INI");
    }

    HMODULE module = LoadLibraryExA(o.driver.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        fprintf(stderr, "cannot load %s (error %lu)\n", o.driver.c_str(), GetLastError());
        return 1;
    }
    auto pixMain = reinterpret_cast<PIXMAINPROC>(GetProcAddress(module, "PixMain"));
    if (!pixMain) {
        fprintf(stderr, "%s has no PixMain\n", o.driver.c_str());
        FreeLibrary(module);
        return 1;
    }

    DWORD record[4] = {0, 0, 0, 0};
    int failures = 0;
    if (report("create", pixMain(nullptr, PIX_DRV_NDRIVER, 0, LONG(reinterpret_cast<INT_PTR>(record)))) < 0) {
        FreeLibrary(module);
        return 1;
    }
    LPVOID handle = reinterpret_cast<LPVOID>(record[2]);
    if (report("start", pixMain(handle, PIX_DRV_SDRIVER, 0, 0)) < 0)
        ++failures;
    report("end", pixMain(handle, PIX_DRV_EDRIVER, 0, 0));
    FreeLibrary(module); // the trace is complete once the driver unloads

    if (o.trace) {
        WritePrivateProfileStringA("Scanner", "SDKDebug", nullptr, "SETSCAN.INI");
        WritePrivateProfileStringA("Scanner", "SDKDebugFile", nullptr, "SETSCAN.INI");
        printf("---- trace ----\n");
        print_file(tracePath);
    }
    return failures ? 1 : 0;
}
