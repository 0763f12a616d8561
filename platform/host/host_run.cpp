// One run of the host: the driver loaded, created, started and set up, the
// pages scanned and written, the driver ended.
#include "host_run.h"

#include <cstdio>

#include "host_driver.h"
#include "image_file.h"

namespace {

// With length -1 the count includes the terminator, which the resize at the end drops. If the
// conversion fails, n is 0, the string starts with one character and ends up empty.
std::wstring wide(const std::string &s)
{
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    w.resize(w.size() - 1);
    return w;
}

// "PIX_DRV_DATA failed with -4561: Device not ready", the text the driver's.
std::string message_failure(const HostDriver &driver, DWORD message, LONG status)
{
    std::string line = std::string(host_message_name(message)) + " failed with " + std::to_string(host_code(status));
    // A driver that was not created, or that End has let go, cannot be asked, so failures of
    // PIX_DRV_NDRIVER and PIX_DRV_EDRIVER carry no text.
    std::string text = driver.Created() ? driver.StatusText(status) : std::string();
    return line + (text.empty() ? " (no text from the driver)" : ": " + text);
}

std::string scan_failure(const HostDriver &driver, const HostScanFailure &f)
{
    // Sheet 0 means that the scan failed before its first window, so the line then names no sheet.
    std::string where = f.sheet > 0 ? "sheet " + std::to_string(f.sheet) + (f.back ? " back" : " front") + ": " : "";
    return where + message_failure(driver, f.message, f.status);
}

} // namespace

std::string host_page_line(const std::string &name, const HostPage &page)
{
    // HostPage starts with 1 sample of 1 bit, so without this test a page that sent no format tags
    // would print as bw.
    auto received = [&](WORD tag) { return page.longs.count(tag) != 0; };
    auto number = [](double value) {
        char text[32];
        snprintf(text, sizeof text, "%g", value);
        return std::string(text);
    };
    const std::string width = received(ISIS_TAG_IMAGE_WIDTH) ? std::to_string(page.width) : "?";
    const std::string length = received(ISIS_TAG_IMAGE_LENGTH) ? std::to_string(page.length) : "?";
    const char *mode = received(ISIS_TAG_SAMPLES_PER_PIXEL) && received(ISIS_TAG_BITS_PER_SAMPLE)
                           ? host_mode_name(page.samples, page.bits)
                           : "?";
    // Resolutions are not kept in longs; a value of 0 stands for one not received.
    const std::string xres = page.xres > 0 ? number(page.xres) : "?";
    const std::string yres = page.yres > 0 ? number(page.yres) : "?";
    char line[512];
    snprintf(line, sizeof line, "%-24s %5s x %-5s %-5s %s x %s dpi", name.c_str(), width.c_str(), length.c_str(), mode,
             xres.c_str(), yres.c_str());
    return line;
}

int host_run(const HostOptions &o, HostPipe &pipe, HostReport *report)
{
    *report = HostReport();
    auto fail = [&](int code, const std::string &reason) {
        report->failure = reason;
        fprintf(stderr, "scanhost: %s\n", reason.c_str());
        return code;
    };
    // The early returns below leave the cleanup to this object, whose destructor ends the driver
    // and unloads the module.
    HostDriver driver;
    std::string reason;
    if (!driver.Load(o.driver, &reason))
        return fail(HOST_EXIT_FAILED, reason);
    LONG status = driver.Create();
    if (status < 0)
        return fail(HOST_EXIT_FAILED, message_failure(driver, PIX_DRV_NDRIVER, status));
    status = driver.Start();
    if (status < 0)
        return fail(HOST_EXIT_FAILED, message_failure(driver, PIX_DRV_SDRIVER, status));
    if (!host_set_settings(driver, o.settings, &reason))
        return fail(HOST_EXIT_REFUSED, reason);

    LONG window = 0;
    bool writeFailed = false;
    HostScanFailure failure;
    LONG code = host_scan(
        driver, o.settings, pipe,
        [&](const HostPage &page) {
            // Counts every window from 1 across sheets and sides, as the {n} of the file name.
            ++window;
            std::string name = host_file_name(o.pattern, page.sheet, page.back, window);
            std::string path = o.outDir + "\\" + name;
            // Runs for each window, so no folder appears before a page has arrived. The result is
            // not looked at, since the call also fails when the folder exists; a folder that could
            // not be made shows up as a failed write.
            CreateDirectoryA(o.outDir.c_str(), nullptr);
            HRESULT hr = host_write_image(wide(path), page);
            if (FAILED(hr)) {
                char text[512];
                snprintf(text, sizeof text, "cannot write %s (0x%08lx): %ld x %ld, %ld samples of %ld bits, %lu bytes",
                         path.c_str(), static_cast<unsigned long>(hr), long(page.width), long(page.length),
                         long(page.samples), long(page.bits), static_cast<unsigned long>(page.bytes.size()));
                reason = text;
                // Answering false stops the scan, but host_scan does not count that as a failure
                // and can still answer 0, so this flag carries it to the check after the scan.
                writeFailed = true;
                return false;
            }
            report->files.push_back(path);
            report->lines.push_back(host_page_line(name, page));
            printf("%s\n", report->lines.back().c_str());
            fflush(stdout);
            return true;
        },
        &failure);
    // The text has to be fetched while the driver still exists. If a write failed as well, the
    // driver's failure replaces its reason.
    if (code)
        reason = scan_failure(driver, failure);
    const size_t written = report->files.size();
    // Printed for a failed scan too, because the files already written stay.
    printf("%lu file%s in %s\n", static_cast<unsigned long>(written), written == 1 ? "" : "s", o.outDir.c_str());
    if (code || writeFailed)
        return fail(HOST_EXIT_FAILED, reason);
    // Ended here and not left to the destructor, so that an error in ending the driver reaches the
    // exit code.
    status = driver.End();
    if (status < 0)
        return fail(HOST_EXIT_FAILED, message_failure(driver, PIX_DRV_EDRIVER, status));
    return HOST_EXIT_OK;
}
