// One run of the host: the driver loaded, created, started and set up, the
// pages scanned and written, the driver ended.
#include "host_run.h"

#include <cstdio>

#include "host_driver.h"
#include "image_file.h"

namespace {

std::wstring wide(const std::string &s)
{
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    w.resize(w.size() - 1);
    return w;
}

// The status of a failed step, its ISIS code and the driver's text for it.
void report_failure(const HostDriver &driver, const char *step, LONG code)
{
    char text[128] = {0};
    if (driver.Created())
        driver.Call(PIX_DRV_GET_STRING, LONG(DWORD(code) << 16), LONG(reinterpret_cast<INT_PTR>(text)));
    if (!text[0] && code == PIX_ERR_NOPAGE)
        lstrcpynA(text, "no paper in the feeder", sizeof text);
    fprintf(stderr, "scanhost: %s failed with %ld%s%s\n", step, long(code), text[0] ? ": " : "", text);
}

} // namespace

int host_run(const HostOptions &o, HostPipe &pipe, std::vector<std::string> *files)
{
    HostDriver driver;
    std::string error;
    if (!driver.Load(o.driver, &error)) {
        fprintf(stderr, "scanhost: %s\n", error.c_str());
        return 1;
    }
    LONG status = driver.Create();
    if (status < 0) {
        report_failure(driver, "create", host_code(status));
        return 1;
    }
    status = driver.Start();
    if (status < 0) {
        report_failure(driver, "start", host_code(status));
        return 1;
    }
    std::string what;
    LONG code = host_apply_settings(driver, o.settings, &what);
    if (code) {
        report_failure(driver, ("setting " + what).c_str(), code);
        return 1;
    }
    CreateDirectoryA(o.outDir.c_str(), nullptr);
    LONG written = 0;
    bool writeFailed = false;
    LONG window = 0;
    code = host_scan(
        driver, o.settings, pipe,
        [&](const HostPage &page) {
            ++window;
            std::string name = host_file_name(o.pattern, page.sheet, page.back, window);
            std::string path = o.outDir + "\\" + name;
            HRESULT hr = host_write_image(wide(path), page);
            if (FAILED(hr)) {
                fprintf(stderr, "scanhost: cannot write %s (0x%08lx): %ld x %ld, %ld samples of %ld bits, %lu bytes\n",
                        path.c_str(), static_cast<unsigned long>(hr), long(page.width), long(page.length),
                        long(page.samples), long(page.bits), static_cast<unsigned long>(page.bytes.size()));
                writeFailed = true;
                return false;
            }
            ++written;
            if (files)
                files->push_back(path);
            printf("%-24s %5ld x %-5ld %-5s %g x %g dpi\n", name.c_str(), long(page.width), long(page.length),
                   host_mode_name(page.samples, page.bits), page.xres, page.yres);
            fflush(stdout);
            return true;
        },
        &what);
    if (code) {
        report_failure(driver, what.c_str(), code);
        return 1;
    }
    if (writeFailed)
        return 1;
    printf("%ld file%s in %s\n", long(written), written == 1 ? "" : "s", o.outDir.c_str());
    status = driver.End();
    if (status < 0) {
        report_failure(driver, "end", host_code(status));
        return 1;
    }
    return 0;
}

