// scanhost: an ISIS application in miniature. It loads an ISIS driver module,
// creates and starts a driver through PixMain, sets the scan's tags, takes
// the pages down the ISIS pipe as the driver's next element and writes each
// window as an image file (see host_usage() for the options).

#include <objbase.h>

#include <cstdio>
#include <string>

#include "host_options.h"
#include "host_run.h"

namespace {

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

class ComScope {
public:
    ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope()
    {
        if (ok_)
            CoUninitialize();
    }

private:
    bool ok_;
};

} // namespace

int main(int argc, char **argv)
{
    HostOptions o;
    std::string error;
    if (!host_parse_options(argc, argv, &o, &error)) {
        fprintf(stderr, "scanhost: %s\n%s", error.c_str(), host_usage());
        return HOST_EXIT_REFUSED;
    }
    if (o.help) {
        fputs(host_usage(), stdout);
        return 0;
    }
    std::string tracePath = temp_file("scanhost_trace.log");
    if (o.trace) {
        DeleteFileA(tracePath.c_str());
        WritePrivateProfileStringA("Scanner", "SDKDebug", "-1", "SETSCAN.INI");
        WritePrivateProfileStringA("Scanner", "SDKDebugFile", tracePath.c_str(), "SETSCAN.INI");
    }
    int rc;
    {
        ComScope com;
        HostPipe pipe;
        HostReport report;
        rc = host_run(o, pipe, &report); // the trace is complete once the driver has ended and unloaded
    }
    if (o.trace) {
        WritePrivateProfileStringA("Scanner", "SDKDebug", nullptr, "SETSCAN.INI");
        WritePrivateProfileStringA("Scanner", "SDKDebugFile", nullptr, "SETSCAN.INI");
        printf("---- trace ----\n");
        print_file(tracePath);
    }
    return rc;
}
