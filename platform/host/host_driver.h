// The host's hold on one ISIS driver module: loads it by full path, creates,
// starts and ends one driver through PixMain, and sends it tag and page
// messages. Statuses are PixMain's (the ISIS code in the high 16 bits, the
// element's error id in the low 16 bits); host_code() takes the code out.
#pragma once

#include <windows.h>

#include <string>

#include "isis.h"
#include "isis_runtime.h"

// ISIS tag numbers the host sets or reads, besides the image tags (ISIS_TAG_*).
enum : WORD {
    HOST_TAG_PAGE_SIZE = 0x050E,
    HOST_TAG_WINDOW = 0x069A,
    HOST_TAG_DOCUMENT_PLACE = 0x0881,
    HOST_TAG_FEEDER_AUTOMATIC_OPTION = 0x0785,
};

// The ISIS code of a PixMain status (0 for a non-negative status).
inline LONG host_code(LONG status) { return status < 0 ? LONG(SHORT(HIWORD(DWORD(status)))) : 0; }

// Where the package installs the driver: <Windows>\twain_32\DE550\DE550.pxn.
std::string host_installed_driver();

class HostDriver {
public:
    HostDriver() = default;
    ~HostDriver();
    HostDriver(const HostDriver &) = delete;
    HostDriver &operator=(const HostDriver &) = delete;

    // Loads the module by its full path (a relative path is made full, so no
    // search of the current folder) and finds PixMain; false with `error`
    // set when either fails.
    bool Load(const std::string &path, std::string *error);
    // Creates the driver; the record's entry is the driver's own PixMain, so
    // that the starts of stacks, pages and zones reach the driver itself.
    LONG Create();
    LONG Start() { return Call(PIX_DRV_SDRIVER, 0, 0); }
    // Ends the driver when one was created (the module stays loaded).
    LONG End();

    LONG Call(DWORD message, LONG lParam1, LONG lParam2) const;
    LONG SetLong(WORD tag, LONG value) const { return Call(PIX_TAG_SET_LONG, tag, value); }
    LONG SetRational(WORD tag, LONG numerator, LONG denominator) const;
    LONG SetAscii(WORD tag, const char *text) const;
    LONG GetLong(WORD tag, LONG *value) const;
    LONG GetRational(WORD tag, LONG *numerator, LONG *denominator) const;
    LONG GetAscii(WORD tag, std::string *value) const;

    // The tag's choice: its kind (PIX_CHOICE_*), its number of entries and
    // entry `index` (or a special index) as the tag's type.
    LONG ChoiceFlags(WORD tag, LONG *flags) const;
    LONG ChoiceCount(WORD tag, LONG *count) const;
    LONG ChoiceLong(WORD tag, WORD index, LONG *value) const;
    LONG ChoiceRational(WORD tag, WORD index, LONG *numerator, LONG *denominator) const;
    LONG ChoiceAscii(WORD tag, WORD index, std::string *text) const;

    // The driver's text for a status it answered ("" when it has none).
    std::string StatusText(LONG status) const;

    // Makes `next` this driver's next pipe element.
    LONG SetNext(PIXENTRY entry, LPVOID handle) const;

    bool Created() const { return handle_ != nullptr; }
    LPVOID Handle() const { return handle_; }
    PIXMAINPROC PixMainEntry() const { return pixMain_; }

private:
    HMODULE module_ = nullptr;
    PIXMAINPROC pixMain_ = nullptr;
    LPVOID handle_ = nullptr;
};
