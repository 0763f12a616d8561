/*
 * Turns a scanned page into a TIFF, PNG or BMP file and reads the first frame of an image file
 * back into plain pixel rows, both through WIC. On the way out the extension picks the container,
 * the page's rows are converted to WIC's channel order and polarity, and the encoded file is
 * renamed into place. BMP keeps one-bit and grey pixels as palette indexes, so the writer and the
 * reader share one table of format pairs and the reader turns indexes back into greys. Nothing is
 * kept between calls: each creates its own factory and works on its arguments.
 */
#include "image_file.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <cstring>

using Microsoft::WRL::ComPtr;

namespace {

// Photometric value of a page whose zero samples are white; one-sample rows with it are inverted
// before they are written.
constexpr LONG kPhotometricWhiteIsZero = 0;

std::string lower_extension(const std::string &path)
{
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("\\/");
    // A dot before the last separator belongs to a folder: "a.b\page" has its dot at 1 and its
    // slash at 3, so it has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string e = path.substr(dot + 1);
    // The cast matters because tolower is undefined for negative char values.
    for (char &c : e)
        c = char(tolower(static_cast<unsigned char>(c)));
    return e;
}

// The result points at a WIC constant, so nobody frees it; null means an extension that cannot be
// written.
const GUID *container_of(const std::string &path)
{
    std::string e = lower_extension(path);
    if (e == "tif" || e == "tiff")
        return &GUID_ContainerFormatTiff;
    if (e == "png")
        return &GUID_ContainerFormatPng;
    if (e == "bmp")
        return &GUID_ContainerFormatBmp;
    return nullptr;
}

// Lossy on purpose: the result serves to find the extension, and a '?' matches none of the known
// ones. The file itself is opened by its wide path.
std::string narrow(const std::wstring &w)
{
    std::string s;
    for (wchar_t c : w)
        s += char(c < 128 ? c : '?');
    return s;
}

// The page's rows in the form WIC stores: black is zero for one bit and for
// grey, blue-green-red for colour.
HRESULT wic_rows(const HostPage &page, WICPixelFormatGUID *format, UINT *stride, std::vector<BYTE> *rows)
{
    LONG rowBytes = page.RowBytes();
    // The signs are tested before the product is formed, since a negative length cast to size_t
    // would become huge. Planar 1 means interleaved samples, which the swap in threes below
    // depends on.
    if (page.width <= 0 || page.length <= 0 || page.compression != 1 || page.planar != 1 ||
        page.bytes.size() < size_t(rowBytes) * size_t(page.length))
        return E_INVALIDARG;
    *stride = UINT(rowBytes);
    // Bytes beyond the last full row are dropped, so the buffer is exactly stride times length.
    rows->assign(page.bytes.begin(), page.bytes.begin() + size_t(rowBytes) * size_t(page.length));
    if (page.samples == 3 && page.bits == 8) {
        *format = GUID_WICPixelFormat24bppBGR;
        // Triples are counted across the whole buffer, not row by row, so a colour row must hold a
        // multiple of three bytes with no padding.
        for (size_t i = 0; i + 2 < rows->size(); i += 3)
            std::swap((*rows)[i], (*rows)[i + 2]);
        return S_OK;
    }
    if (page.samples != 1 || (page.bits != 1 && page.bits != 8))
        return E_INVALIDARG;
    *format = page.bits == 1 ? GUID_WICPixelFormatBlackWhite : GUID_WICPixelFormat8bppGray;
    // White stored as 0x00 becomes 0xFF. Colour pages have returned above, so their photometric
    // value plays no part.
    if (page.photometric == kPhotometricWhiteIsZero)
        for (BYTE &b : *rows)
            b = BYTE(~b);
    return S_OK;
}

// The indexed format that holds a grey format's bytes, and its palette.
bool indexed_twin(const WICPixelFormatGUID &pixels, WICPixelFormatGUID *indexed, WICBitmapPaletteType *palette)
{
    if (pixels == GUID_WICPixelFormatBlackWhite) {
        *indexed = GUID_WICPixelFormat1bppIndexed;
        *palette = WICBitmapPaletteTypeFixedBW;
        return true;
    }
    if (pixels == GUID_WICPixelFormat8bppGray) {
        *indexed = GUID_WICPixelFormat8bppIndexed;
        *palette = WICBitmapPaletteTypeFixedGray256;
        return true;
    }
    return false;
}

// An empty pointer stands for failure; callers must test it before use.
ComPtr<IWICImagingFactory> factory()
{
    ComPtr<IWICImagingFactory> f;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&f));
    return f;
}

// The grey of each palette entry of a frame (2 or 256 of them); false when
// the palette has another size or a colour that is not grey.
bool palette_greys(IWICImagingFactory *f, IWICBitmapFrameDecode *frame, std::vector<BYTE> *greys)
{
    ComPtr<IWICPalette> palette;
    UINT count = 0;
    if (FAILED(f->CreatePalette(&palette)) || FAILED(frame->CopyPalette(palette.Get())) ||
        FAILED(palette->GetColorCount(&count)) || (count != 2 && count != 256))
        return false;
    std::vector<WICColor> colours(count);
    if (FAILED(palette->GetColors(count, colours.data(), &count)))
        return false;
    for (WICColor c : colours) {
        // A WICColor is 0xAARRGGBB, so 0xFF808080 gives 0x80 three times and counts as grey; alpha
        // is ignored.
        BYTE blue = BYTE(c), green = BYTE(c >> 8), red = BYTE(c >> 16);
        if (blue != green || green != red)
            return false;
        greys->push_back(blue);
    }
    return true;
}

// Every COM object is released on return, and with them the file.
HRESULT write_frame(const std::wstring &path, const GUID &container, const HostPage &page)
{
    WICPixelFormatGUID format;
    UINT stride = 0;
    std::vector<BYTE> rows;
    // The page is checked before the stream is opened, so a bad page creates no file.
    HRESULT hr = wic_rows(page, &format, &stride, &rows);
    if (FAILED(hr))
        return hr;
    ComPtr<IWICImagingFactory> f = factory();
    if (!f)
        return REGDB_E_CLASSNOTREG;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(hr = f->CreateStream(&stream)) ||
        FAILED(hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
        FAILED(hr = f->CreateEncoder(container, nullptr, &encoder)) ||
        FAILED(hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(hr = encoder->CreateNewFrame(&frame, &options)) || FAILED(hr = frame->Initialize(options.Get())) ||
        FAILED(hr = frame->SetSize(UINT(page.width), UINT(page.length))))
        return hr;
    WICPixelFormatGUID asked = format;
    // SetPixelFormat writes back the format the encoder will really use, so a changed `asked`
    // means that it cannot store `format` directly.
    if (FAILED(hr = frame->SetPixelFormat(&asked)))
        return hr;
    if (asked != format) {
        // BMP stores one-bit and grey pixels as indexed ones: the same bytes
        // with a palette of greys.
        WICPixelFormatGUID indexed;
        WICBitmapPaletteType greys;
        ComPtr<IWICPalette> palette;
        if (!indexed_twin(format, &indexed, &greys))
            return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        asked = indexed;
        if (FAILED(hr = frame->SetPixelFormat(&asked)))
            return hr;
        // The match must be exact, because the rows are passed on unconverted.
        if (asked != indexed)
            return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        if (FAILED(hr = f->CreatePalette(&palette)) || FAILED(hr = palette->InitializePredefined(greys, FALSE)) ||
            FAILED(hr = frame->SetPalette(palette.Get())))
            return hr;
    }
    // Without both resolutions the encoder's default stays.
    if (page.xres > 0 && page.yres > 0 && FAILED(hr = frame->SetResolution(page.xres, page.yres)))
        return hr;
    // The frame has to be committed before the encoder, and the file is complete only after both.
    if (FAILED(hr = frame->WritePixels(UINT(page.length), stride, UINT(rows.size()), rows.data())) ||
        FAILED(hr = frame->Commit()) || FAILED(hr = encoder->Commit()))
        return hr;
    return S_OK;
}

} // namespace

bool host_image_format_known(const std::string &path) { return container_of(path) != nullptr; }

const char *host_pixels_name(HostPixels p)
{
    switch (p) {
    case HostPixels::BlackWhite: return "bw";
    case HostPixels::Gray8: return "gray";
    case HostPixels::Rgb24: return "color";
    default: return "other";
    }
}

// The file is written under a working name and takes its own name only once
// it is whole; a failed write removes what it wrote.
HRESULT host_write_image(const std::wstring &path, const HostPage &page)
{
    const GUID *container = container_of(narrow(path));
    if (!container)
        return E_INVALIDARG;
    // The container was chosen from the final path, since the working name's extension is "part".
    const std::wstring part = path + L".part";
    HRESULT hr = write_frame(part, *container, page);
    // write_frame has returned and closed the file, so it can be moved. An existing file is
    // replaced, but a folder of that name makes the move fail.
    if (SUCCEEDED(hr) && !MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        hr = HRESULT_FROM_WIN32(GetLastError());
    if (FAILED(hr))
        DeleteFileW(part.c_str());
    return hr;
}

// S_OK does not promise pixels: for a format outside the three known ones, size and resolution are
// filled, `pixels` stays Other and `rows` stays empty.
HRESULT host_read_image(const std::wstring &path, HostImageInfo *info)
{
    *info = HostImageInfo();
    ComPtr<IWICImagingFactory> f = factory();
    if (!f)
        return REGDB_E_CLASSNOTREG;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    HRESULT hr;
    if (FAILED(hr = f->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                 &decoder)) ||
        FAILED(hr = decoder->GetFrame(0, &frame)) || FAILED(hr = frame->GetSize(&info->width, &info->height)) ||
        FAILED(hr = frame->GetResolution(&info->xdpi, &info->ydpi)))
        return hr;
    WICPixelFormatGUID format;
    if (FAILED(hr = frame->GetPixelFormat(&format)))
        return hr;
    // Indexed pixels with a palette of greys (BMP's one-bit and grey
    // pixels) are read as grey ones.
    std::vector<BYTE> greys;
    WICPixelFormatGUID indexed;
    WICBitmapPaletteType type;
    for (const WICPixelFormatGUID &g : {GUID_WICPixelFormatBlackWhite, GUID_WICPixelFormat8bppGray})
        if (indexed_twin(g, &indexed, &type) && indexed == format) {
            // A palette with real colours is no error; the image is reported as Other.
            if (!palette_greys(f.Get(), frame.Get(), &greys))
                return S_OK;
            format = g;
            break;
        }
    UINT bits = 0;
    if (format == GUID_WICPixelFormatBlackWhite)
        info->pixels = HostPixels::BlackWhite, bits = 1;
    else if (format == GUID_WICPixelFormat8bppGray)
        info->pixels = HostPixels::Gray8, bits = 8;
    else if (format == GUID_WICPixelFormat24bppBGR)
        info->pixels = HostPixels::Rgb24, bits = 24;
    if (!bits)
        return S_OK;
    // Rows are packed to whole bytes without further alignment: 1700 one-bit pixels take (1700 +
    // 7) / 8 = 213 bytes.
    info->stride = (info->width * bits + 7) / 8;
    info->rows.resize(size_t(info->stride) * info->height);
    if (FAILED(hr = frame->CopyPixels(nullptr, info->stride, UINT(info->rows.size()), info->rows.data())))
        return hr;
    // A two-entry palette with its lighter grey first means that 0 is white, so the bits are
    // flipped to make 1 white. With 256 entries each index is replaced by its grey. For frames
    // that were not indexed `greys` is empty and the rows stay as read.
    if (greys.size() == 2 && greys[0] > greys[1])
        for (BYTE &b : info->rows)
            b = BYTE(~b);
    else if (greys.size() == 256)
        for (BYTE &b : info->rows)
            b = greys[b];
    return S_OK;
}
