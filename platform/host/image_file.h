// Image files through the Windows Imaging Component: a scanned window is
// written as TIFF, PNG or BMP (chosen by the file's extension) with its
// resolution; a file is read back for its size, pixel format and
// resolution. The caller's thread must have COM initialised.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host_scan.h"

enum class HostPixels { BlackWhite, Gray8, Rgb24, Other };

struct HostImageInfo {
    UINT width = 0, height = 0;
    HostPixels pixels = HostPixels::Other;
    double xdpi = 0, ydpi = 0;
    std::vector<BYTE> rows; // the pixels as stored (stride = the row bytes)
    UINT stride = 0;
};

// Whether the file name's extension is one the host writes.
bool host_image_format_known(const std::string &path);

// Writes the page whole or not at all (a failed write leaves no file of
// it); answers an HRESULT (E_INVALIDARG for a page whose tags and bytes do
// not describe an uncompressed image).
HRESULT host_write_image(const std::wstring &path, const HostPage &page);

// Reads the first frame of a file.
HRESULT host_read_image(const std::wstring &path, HostImageInfo *info);

const char *host_pixels_name(HostPixels p);
