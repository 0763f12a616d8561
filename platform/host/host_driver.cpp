/*
 * Turns the host's requests into calls of a driver module's PixMain, with a message and two LONG
 * arguments. Load must succeed before Create, and Create keeps the handle without which Call sends
 * nothing. The tag and choice methods pack their arguments, go through Call and pass its status
 * back unchanged, so callers test for a negative value. The module stays loaded until the object
 * is destroyed.
 */
#include "host_driver.h"
#include "host_private.h"

namespace {

// The tag goes in the low word and the index, or a buffer size, in the high word: tag 0x050E with
// index 2 gives 0x0002050E.
LONG tag_index(WORD tag, WORD index) { return LONG(MAKELONG(tag, index)); }

} // namespace

std::string host_installed_driver()
{
    char dir[MAX_PATH] = {0};
    GetWindowsDirectoryA(dir, MAX_PATH);
    return std::string(dir) + "\\twain_32\\DE550\\DE550.pxn";
}

HostDriver::~HostDriver()
{
    // End calls through pixMain_, which points into the module, so it must run before FreeLibrary.
    End();
    if (module_)
        FreeLibrary(module_);
}

bool HostDriver::Load(const std::string &path, std::string *error)
{
    char full[MAX_PATH] = {0};
    DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // On success the count leaves out the terminator and is below MAX_PATH; for a path too long
    // for the buffer it is the size needed instead.
    if (n == 0 || n >= MAX_PATH) {
        *error = "bad driver path " + path;
        return false;
    }
    module_ = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_) {
        *error = std::string("cannot load ") + full + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    pixMain_ = reinterpret_cast<PIXMAINPROC>(GetProcAddress(module_, "PixMain"));
    if (!pixMain_) {
        *error = path + " has no PixMain";
        return false;
    }
    return true;
}

LONG HostDriver::Create()
{
    if (!pixMain_)
        return LONG(DWORD(PIX_ERR_SOFTWARE) << 16);
    // The first slot carries the entry and the third brings the driver's handle back, the same
    // places that SetNext uses. After a failed create handle_ stays null, so End and Call send
    // nothing.
    DWORD record[4] = {DWORD(reinterpret_cast<UINT_PTR>(pixMain_)), 0, 0, 0};
    LONG status = pixMain_(nullptr, PIX_DRV_NDRIVER, 0, LONG(reinterpret_cast<INT_PTR>(record)));
    if (status >= 0)
        handle_ = reinterpret_cast<LPVOID>(UINT_PTR(record[2]));
    return status;
}

LONG HostDriver::End()
{
    if (!handle_)
        return 0;
    LONG status = pixMain_(handle_, PIX_DRV_EDRIVER, 0, 0);
    // Cleared even when the driver answers an error, so a second End, such as the destructor's,
    // sends nothing and answers 0.
    handle_ = nullptr;
    return status;
}

LONG HostDriver::Call(DWORD message, LONG lParam1, LONG lParam2) const
{
    // The code is shifted into the high word, as in a PixMain status, so that host_code() can take
    // it out.
    if (!handle_)
        return LONG(DWORD(PIX_ERR_SOFTWARE) << 16);
    return pixMain_(handle_, message, lParam1, lParam2);
}

LONG HostDriver::SetRational(WORD tag, LONG numerator, LONG denominator) const
{
    LONG value[2] = {numerator, denominator};
    return Call(PIX_TAG_SET_RATIONAL, tag, ptr(value));
}

LONG HostDriver::SetAscii(WORD tag, const char *text) const
{
    return Call(PIX_TAG_SET_ASCII, tag, ptr(text));
}

LONG HostDriver::GetLong(WORD tag, LONG *value) const
{
    *value = 0;
    return Call(PIX_TAG_GET_LONG, tag, ptr(value));
}

LONG HostDriver::GetRational(WORD tag, LONG *numerator, LONG *denominator) const
{
    LONG value[2] = {0, 0};
    LONG status = Call(PIX_TAG_GET_RATIONAL, tag, ptr(value));
    *numerator = value[0];
    *denominator = value[1];
    return status;
}

LONG HostDriver::GetAscii(WORD tag, std::string *value) const
{
    char text[256] = {0};
    // The size sent is 255, one less than the buffer, which leaves room for a terminator.
    LONG status = Call(PIX_TAG_GET_ASCII, tag_index(tag, sizeof text - 1), ptr(text));
    *value = status >= 0 ? text : "";
    return status;
}

LONG HostDriver::ChoiceFlags(WORD tag, LONG *flags) const
{
    *flags = 0;
    return Call(PIX_CHOICE_GET_FLAGS, tag, ptr(flags));
}

LONG HostDriver::ChoiceCount(WORD tag, LONG *count) const
{
    WORD n = 0;
    LONG status = Call(PIX_CHOICE_GET_COUNT, tag, ptr(&n));
    *count = n;
    return status;
}

LONG HostDriver::ChoiceLong(WORD tag, WORD index, LONG *value) const
{
    *value = 0;
    return Call(PIX_CHOICE_GET_LONG, tag_index(tag, index), ptr(value));
}

LONG HostDriver::ChoiceRational(WORD tag, WORD index, LONG *numerator, LONG *denominator) const
{
    LONG value[2] = {0, 0};
    LONG status = Call(PIX_CHOICE_GET_RATIONAL, tag_index(tag, index), ptr(value));
    *numerator = value[0];
    *denominator = value[1];
    return status;
}

// The message gives no buffer length: the length message sizes the buffer.
LONG HostDriver::ChoiceAscii(WORD tag, WORD index, std::string *text) const
{
    text->clear();
    WORD length = 0;
    LONG status = Call(PIX_CHOICE_GET_ASCII_LEN, tag_index(tag, index), ptr(&length));
    if (status < 0)
        return status;
    std::string buffer(size_t(length) + 1, '\0');
    status = Call(PIX_CHOICE_GET_ASCII, tag_index(tag, index), ptr(&buffer[0]));
    if (status >= 0)
        *text = buffer.c_str();
    return status;
}

// The driver writes at most 128 bytes; the status goes whole, so that its
// element id leads the driver to the element whose error it is.
std::string HostDriver::StatusText(LONG status) const
{
    char text[256] = {0};
    if (Call(PIX_DRV_GET_STRING, status, ptr(text)) < 0)
        return std::string();
    text[sizeof text - 1] = 0;
    return text;
}

LONG HostDriver::SetNext(PIXENTRY entry, LPVOID handle) const
{
    // Null arguments still go as a record, with a null entry; host_scan unlinks its element this
    // way.
    PIXNEXTELEMENT next = {entry, 0, handle, 0};
    return Call(PIX_DRV_SETNEXT, ptr(&next), 0);
}
