// Pictures of windows under Xvfb: the screen's pixels at the window's
// rectangle, written through the Windows Imaging Component.
#include "pixip_fixture.h"

#include <wincodec.h>

namespace {

// Releases a COM pointer at the end of its scope, and does nothing while it is null. Don't copy
// one: both copies would release the same reference.
template <class T> struct Released {
    T *p = nullptr;
    ~Released()
    {
        if (p)
            p->Release();
    }
};

std::string dialogs_folder()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    std::string folder = p.substr(0, p.find_last_of("\\/")) + "\\dialogs";
    // The result is ignored because the call also fails when the folder is already there.
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// Expects rows from the top down, four bytes a pixel without gaps. The && chain stops at the first
// failure, so no step uses a pointer that an earlier one didn't deliver.
bool write_png(const std::string &file, const BYTE *pixels, UINT width, UINT height)
{
    // Destroyed in reverse order: the frame goes first, then the encoder, the stream and the
    // factory.
    Released<IWICImagingFactory> factory;
    Released<IWICStream> stream;
    Released<IWICBitmapEncoder> encoder;
    Released<IWICBitmapFrameEncode> frame;
    std::wstring wide(file.begin(), file.end());
    // A variable rather than the constant, since SetPixelFormat writes back the format it chose.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void **>(&factory.p))) &&
           SUCCEEDED(factory.p->CreateStream(&stream.p)) &&
           SUCCEEDED(stream.p->InitializeFromFilename(wide.c_str(), GENERIC_WRITE)) &&
           SUCCEEDED(factory.p->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.p)) &&
           SUCCEEDED(encoder.p->Initialize(stream.p, WICBitmapEncoderNoCache)) &&
           SUCCEEDED(encoder.p->CreateNewFrame(&frame.p, nullptr)) && SUCCEEDED(frame.p->Initialize(nullptr)) &&
           SUCCEEDED(frame.p->SetSize(width, height)) && SUCCEEDED(frame.p->SetPixelFormat(&format)) &&
           SUCCEEDED(frame.p->WritePixels(height, width * 4, width * height * 4, const_cast<BYTE *>(pixels))) &&
           SUCCEEDED(frame.p->Commit()) && SUCCEEDED(encoder.p->Commit());
}

} // namespace

// Copies from the screen, so anything covering the window ends up in the picture. Answers false
// for a bad handle or an empty rectangle.
bool save_window_png(HWND window, const std::string &name)
{
    RECT r;
    if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top)
        return false;
    UINT width = UINT(r.right - r.left), height = UINT(r.bottom - r.top);
    // Has a pending repaint done now, before the pixels are taken.
    UpdateWindow(window);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = LONG(width);
    // A negative height makes the rows run from the top down, the order write_png passes on.
    info.bmiHeader.biHeight = -LONG(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, int(width), int(height), screen, r.left, r.top, SRCCOPY) != FALSE;
        // A bitmap still selected into a device context can't be deleted, so the old one goes back
        // first.
        SelectObject(memory, old);
        ok = ok && write_png(dialogs_folder() + "\\" + name + ".png", static_cast<const BYTE *>(bits), width, height);
    }
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}
