// The fixture of the host's scan tests: the host loads the installed
// DE550.pxn, which drives the installed simulator DOV.dll (the very module
// the hooks reach); pages come down the ISIS pipe and are written into a
// folder of their own and read back through WIC.
#pragma once

#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dov_hooks.h"
#include "ini_fixture.h"
#include "host_driver.h"
#include "host_run.h"
#include "image_file.h"

inline constexpr const char *kSection = "DE550"; // the driver module's own section
inline constexpr const char *kModel = "Dezode QJ w/flatbed";

inline std::string ini_value(const char *key)
{
    char text[256] = {0};
    GetPrivateProfileStringA(kSection, key, "\x01", text, sizeof text, "SETSCAN.INI");
    return text;
}

inline std::wstring wide(const std::string &s) { return std::wstring(s.begin(), s.end()); }

// Pixel (x, y) of a 24-bit image as red, green, blue.
inline std::vector<int> rgb_at(const HostImageInfo &info, UINT x, UINT y)
{
    const BYTE *p = &info.rows[size_t(y) * info.stride + size_t(x) * 3];
    return {p[2], p[1], p[0]};
}

class HostScan;

// A run that ends early: where it scans, what else it is set up with, its
// exit code, its failure line (the whole line, or its start when it ends in
// "..."), the files left in the folder and the pages the simulator delivered.
struct HostEndRow {
    const char *name;
    LONG feederSheets; // -1: the flatbed; else the feeder with these sheets
    LONG pages;        // --pages
    std::function<void(HostScan &)> setup; // or null
    int exit;
    std::string failure;
    std::vector<std::string> kept;
    size_t images;
};

class HostScan : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(hooks.ok()) << "DOV.dll not loadable from " << DovInstalledPath();
        hooks.reset();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        for (const char *key : {"Model", "Connection"})
            saved.push_back(ini_value(key));
        WritePrivateProfileStringA(kSection, "Model", kModel, "SETSCAN.INI");
        WritePrivateProfileStringA(kSection, "Connection", "None", "SETSCAN.INI");
        out = temp_folder() + "host_scan_tests";
        CreateDirectoryA(out.c_str(), nullptr);
        options.outDir = out;
    }

    void TearDown() override
    {
        const char *keys[] = {"Model", "Connection"};
        for (size_t i = 0; i < saved.size(); ++i)
            WritePrivateProfileStringA(kSection, keys[i], saved[i] == "\x01" ? nullptr : saved[i].c_str(),
                                       "SETSCAN.INI");
        EmptyOut();
        RemoveDirectoryA(out.c_str());
        EXPECT_EQ(hooks.liveObjects(), 0) << "the driver released every object of the library";
        hooks.reset();
        CoUninitialize();
    }

    std::vector<DOV_TEST_IMAGE> images() const
    {
        std::vector<DOV_TEST_IMAGE> v;
        DOV_TEST_IMAGE image;
        for (LONG i = 0, n = hooks.images(0, &image); i < n; ++i) {
            hooks.images(i, &image);
            v.push_back(image);
        }
        return v;
    }

    HostImageInfo read(const std::string &path)
    {
        HostImageInfo info;
        EXPECT_EQ(host_read_image(wide(path), &info), S_OK) << path;
        return info;
    }

    std::string file(const std::string &name) const { return out + "\\" + name; }

    // The names in the out folder: its files, and its folders too when asked.
    std::vector<std::string> out_files(bool folders = false) const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA(file("*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do {
            bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, "..") && (folders || !folder))
                names.push_back(found.cFileName);
        } while (FindNextFileA(h, &found));
        FindClose(h);
        return names;
    }

    // One run of the host; the files it wrote join `files`.
    int run()
    {
        int rc = host_run(options, pipe, &report);
        files.insert(files.end(), report.files.begin(), report.files.end());
        return rc;
    }

    // Runs the host as the row sets it up, from 100 dpi grey on the flatbed,
    // and checks how the run ended; empties the folder afterwards.
    void CheckEnd(const HostEndRow &r)
    {
        SCOPED_TRACE(r.name);
        hooks.reset();
        options = HostOptions();
        options.outDir = out;
        options.settings.dpi = 100;
        options.settings.samples = 1;
        options.settings.pages = r.pages;
        if (r.feederSheets >= 0) {
            hooks.setPages(r.feederSheets, TRUE);
            options.settings.place = HOST_PLACE_FEEDER;
        }
        if (r.setup)
            r.setup(*this);
        EXPECT_EQ(run(), r.exit);
        const size_t dots = r.failure.find("...");
        if (dots == std::string::npos)
            EXPECT_EQ(report.failure, r.failure);
        else
            EXPECT_EQ(report.failure.substr(0, dots), r.failure.substr(0, dots)) << report.failure;
        EXPECT_EQ(out_files(), r.kept);
        EXPECT_EQ(images().size(), r.images);
        EmptyOut();
    }

    void EmptyOut() const
    {
        for (const std::string &name : out_files(true))
            if (!DeleteFileA(file(name).c_str()))
                RemoveDirectoryA(file(name).c_str());
    }

    DovHooks hooks;
    HostOptions options;
    HostPipe pipe;
    HostReport report;
    std::vector<std::string> files;
    std::vector<std::string> saved;
    std::string out;
};
