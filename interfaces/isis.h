// The ISIS driver protocol: message numbers and status codes that an ISIS
// application, the run time and the driver share.
#pragma once

#include <windows.h>

#include <cstddef>

#include "isis_tags.h"

// ---- driver messages (the 16-bit message argument of PixMain) ----
enum : DWORD {
    PIX_DRV_PERMS = 0x104,
    PIX_DRV_SETNEXT = 0x110,
    PIX_DRV_GETNEXT = 0x112,
    PIX_DRV_SET_DIALOG = 0x120,
    PIX_DRV_ABOUT_DIALOG = 0x121,
    PIX_DRV_CONFIGURE = 0x122,
    PIX_DRV_SET_MORE = 0x123,
    PIX_DRV_AREA_DIALOG = 0x124,
    PIX_DRV_EXTENDED_DIALOG = 0x125,
    PIX_DRV_SET_PAINT_CALLBACK = 0x126,
    PIX_DRV_WIA_DIALOG = 0x129,
    PIX_DRV_SET_ERROR = 0x200,
    PIX_DRV_GET_STRING = 0x220,
    PIX_DRV_GETINST = 0x221,
    PIX_TAG_GET_LONG = 0x310,
    PIX_TAG_GET_RATIONAL = 0x311,
    PIX_TAG_GET_ASCII = 0x312,
    PIX_TAG_GET_LENGTH = 0x314,
    PIX_TAG_GET_TWAININFO = 0x315,
    PIX_TAG_SET_ASCII = 0x320,
    PIX_TAG_SET_LONG = 0x321,
    PIX_TAG_SET_RATIONAL = 0x322,
    PIX_TAG_SET_LENGTH = 0x323,
    PIX_TAG_GET_LONG_DEF = 0x330,
    PIX_TAG_GET_RATIONAL_DEF = 0x331,
    PIX_TAG_GET_ASCII_DEF = 0x332,
    PIX_TAG_GET_LENGTH_DEF = 0x333,
    PIX_TAG_SET_DEFAULT = 0x340,
    PIX_TAG_GET_TYPE = 0x342,
    PIX_TAG_SAVE_VALUE = 0x343,
    PIX_TAG_FLUSH_VALUE = 0x344,
    PIX_TAG_RESTORE_VALUE = 0x345,
    PIX_TAG_SAVE_FILE = 0x346,
    PIX_TAG_RESTORE_FILE = 0x347,
    PIX_TAG_SAVE_FILEEX = 0x348,
    PIX_TAG_RESTORE_FILEEX = 0x349,
    PIX_TAG_GET_AFFECTCOUNT = 0x362,
    PIX_TAG_GET_AFFECT = 0x363,
    PIX_CHOICE_GET_COUNT = 0x410,
    PIX_CHOICE_GET_LONG = 0x411,
    PIX_CHOICE_GET_RATIONAL = 0x412,
    PIX_CHOICE_GET_ASCII = 0x413,
    PIX_CHOICE_GET_ASCII_LEN = 0x414,
    PIX_CHOICE_GET_FLAGS = 0x415,
    PIX_DRV_EXTRADRIVER = 0x499,
    PIX_DRV_EXTRASTACK = 0x500,
    PIX_DRV_EXTRAPAGE = 0x501,
    PIX_DRV_EXTRAZONE = 0x502,
    PIX_DRV_NDRIVER = 0x510,
    PIX_DRV_NSTACK = 0x511,
    PIX_DRV_NPAGE = 0x512,
    PIX_DRV_NZONE = 0x513,
    PIX_DRV_SDRIVER = 0x520,
    PIX_DRV_SSTACK = 0x521,
    PIX_DRV_SPAGE = 0x522,
    PIX_DRV_SZONE = 0x523,
    PIX_DRV_EDRIVER = 0x530,
    PIX_DRV_ESTACK = 0x531,
    PIX_DRV_EPAGE = 0x532,
    PIX_DRV_EZONE = 0x533,
    PIX_DRV_NEXTPAGE = 0x534,
    PIX_DRV_NDATA = 0x600,
    PIX_DRV_SDATA = 0x601,
    PIX_DRV_DATA = 0x602,
    PIX_DRV_FORWARD = 0x603,
    PIX_DRV_STACK = 0x604,
    PIX_DRV_SCANAHEADCLEAR = 0x606,
    PIX_DRV_SENDGAMMA = 0x607,
    PIX_DRV_SENDDITHER = 0x608,
    PIX_DRV_READGAMMAFILE = 0x609,
    PIX_DRV_READDITHERFILE = 0x60A,
    PIX_DRV_SENDPARAMS = 0x60C,
    PIX_DRV_READPARAMS = 0x60D,
    PIX_DRV_BARDATAREADY = 0x631,
    PIX_DRV_GET_COUNTERS = 0x656,
    PIX_DRV_SET_COUNTERS = 0x657,
    PIX_DRV_SENDPERMANENT = 0x1000,
};

// ---- answers of PIX_DRV_STACK (stored at lParam2) ----
enum : LONG {
    PIX_DRV_STACKUNKNOWN = 0, // no feeder, or the feeder was not asked
    PIX_DRV_STACKNOPAGE = 1,
    PIX_DRV_STACKPAGE = 2,
};

// ---- choices: the kind flags of PIX_CHOICE_GET_FLAGS and the special
// indexes of the indexed choice messages ----
enum : LONG {
    PIX_CHOICE_SINGLE = 0x80000,
    PIX_CHOICE_LIST = 0x40000,
    PIX_CHOICE_RANGE = 0x20000,
};
enum : WORD {
    PIX_CHOICE_FIRST = 0xFFFF, // a list's first entry, a range's low end
    PIX_CHOICE_LAST = 0xFFFE,  // a list's last entry, a range's high end
    PIX_CHOICE_STEP = 0xFFFD,  // a range's step
};

// ---- dialog flags of PIX_DRV_SET_DIALOG ----
enum : DWORD {
    PIX_DRV_SET_DIALOG_BIN = 0x01,
    PIX_DRV_SET_DIALOG_AREA = 0x02,
    PIX_DRV_SET_DIALOG_RETURN = 0x04,
    PIX_DRV_SET_DIALOG_AREAPREVIEW = 0x08,
    PIX_DRV_SET_DIALOG_STDFMTS = 0x10,
    PIX_DRV_SET_DIALOG_NOSAVE = 0x20,
    PIX_DRV_SET_DIALOG_PALETTE = 0x40,
};

// ---- ISIS status codes (small negative numbers) ----
enum : LONG {
    PIX_ERR_NOPAGE = -4401,       // no paper in the feeder
    PIX_ERR_SOFTWARE = -4433,
    PIX_ERR_BATCHSEP = -4464,     // a job separator ended the page
    PIX_ERR_OUT_OF_MEMORY = -4500,
    PIX_ERR_BAD_PARAMETER = -4501,
    PIX_ERR_TAG_NOT_FOUND = -4502,
    PIX_ERR_PROFILE_WRITE = -4512,
    PIX_ERR_LIBRARY_NOT_FOUND = -4514,
    PIX_ERR_FILE_OPEN = -4515,   // a file cannot be opened
    PIX_ERR_END_OF_ZONE = -4522,
    PIX_ERR_CANCEL = -4526,
    PIX_ERR_NOT_CONFIGURED = -4536,
    PIX_ERR_ROLE = -4587,
};

// ---- ISIS statuses of device commands ----
enum : LONG {
    PIX_ERR_COMMAND_HUNG = -4410, // a command did not come back within its time-out
    PIX_ERR_DEVICE_BUSY = -4437,  // device busy, or locked by someone else
    PIX_ERR_CMD_PENDING = -4556,
    PIX_ERR_CMD_ABORTED = -4557,
    PIX_ERR_CMD_INVALID = -4558,
    PIX_ERR_CMD_BAD_ADAPTER = -4559,
    PIX_ERR_CMD_NO_DEVICE = -4560,
    PIX_ERR_CMD_FAILED = -4561,
    PIX_ERR_CMD_RESERVED = -4579, // reservation conflict
};

// The driver handle block that PixMain allocates per driver (540 bytes).
// Its first 16 bytes have the form of a next-element record of the pipe.
struct PIXHANDLEBLOCK {
    LPVOID entry;        // 0x000 run time's entry for this pipe element
    DWORD value1;        // 0x004 copied from the creation record
    LPVOID handle;       // 0x008 the block itself
    DWORD value2;        // 0x00C copied from the creation record
    WORD size;           // 0x010 540
    BYTE runtime1[0x5E]; // run time's own
    DWORD role;          // 0x070 0: default handler before start; 2: short message list
    BYTE runtime2[0x1A0];
    LPVOID driver;       // 0x214 the driver object
    HGLOBAL memory;      // 0x218 global-memory handle of the block
};

static_assert(sizeof(PIXHANDLEBLOCK) == 540, "handle block is 540 bytes");
static_assert(offsetof(PIXHANDLEBLOCK, size) == 0x10, "size word");
static_assert(offsetof(PIXHANDLEBLOCK, role) == 0x70, "role word");
static_assert(offsetof(PIXHANDLEBLOCK, driver) == 0x214, "driver pointer");
static_assert(offsetof(PIXHANDLEBLOCK, memory) == 0x218, "memory handle");

// Profile callbacks of PIX_TAG_SAVE_FILEEX and PIX_TAG_RESTORE_FILEEX. The
// writer answers 0 or a negative status; the reader answers the number of
// characters it put into the buffer, or a negative status.
extern "C" typedef LONG(WINAPI *PIXPROFILEWRITER)(LPCSTR section, LPCSTR key, LPCSTR value, LPVOID user);
extern "C" typedef LONG(WINAPI *PIXPROFILEREADER)(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                                                  LONG size, LPVOID user);

// The ISIS entry of a driver module.
extern "C" typedef LONG(WINAPI *PIXMAINPROC)(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);
