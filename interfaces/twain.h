// The part of the TWAIN protocol that DE550.ds and its underlying source
// share: the identity record, the data source entry and the codes that pass
// through it. Values are those of the public TWAIN standard; records are
// packed on 2-byte boundaries as TWAIN packs them on 32-bit Windows.
#pragma once

#include <windows.h>

#include <cstddef>

typedef unsigned short TW_UINT16;
typedef unsigned long TW_UINT32;
typedef void *TW_MEMREF;
typedef char TW_STR32[34]; // at most 32 characters and the terminating zero

#pragma pack(push, 2)
struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};

struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};
#pragma pack(pop)
typedef TW_IDENTITY *pTW_IDENTITY;

static_assert(sizeof(TW_STR32) == 34, "TW_STR32 is 34 bytes");
static_assert(sizeof(TW_VERSION) == 42, "TW_VERSION is 42 bytes");
static_assert(sizeof(TW_IDENTITY) == 156, "TW_IDENTITY is 156 bytes");
static_assert(offsetof(TW_IDENTITY, Version) == 4, "layout");
static_assert(offsetof(TW_IDENTITY, Version.Language) == 8, "layout");
static_assert(offsetof(TW_IDENTITY, Version.Country) == 10, "layout");
static_assert(offsetof(TW_IDENTITY, Version.Info) == 12, "layout");
static_assert(offsetof(TW_IDENTITY, ProtocolMajor) == 46, "layout");
static_assert(offsetof(TW_IDENTITY, ProtocolMinor) == 48, "layout");
static_assert(offsetof(TW_IDENTITY, SupportedGroups) == 50, "layout");
static_assert(offsetof(TW_IDENTITY, Manufacturer) == 54, "layout");
static_assert(offsetof(TW_IDENTITY, ProductFamily) == 88, "layout");
static_assert(offsetof(TW_IDENTITY, ProductName) == 122, "layout");

// Data groups.
constexpr TW_UINT32 DG_CONTROL = 0x0001;
constexpr TW_UINT32 DG_IMAGE = 0x0002;
constexpr TW_UINT32 DG_AUDIO = 0x0004;

// Data argument types.
constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
constexpr TW_UINT16 DAT_EVENT = 0x0002;
constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
constexpr TW_UINT16 DAT_PARENT = 0x0004;
constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
constexpr TW_UINT16 DAT_STATUS = 0x0008;
constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
constexpr TW_UINT16 DAT_XFERGROUP = 0x000a;
constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;

// Messages.
constexpr TW_UINT16 MSG_NULL = 0x0000;
constexpr TW_UINT16 MSG_GET = 0x0001;
constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
constexpr TW_UINT16 MSG_SET = 0x0006;
constexpr TW_UINT16 MSG_RESET = 0x0007;
constexpr TW_UINT16 MSG_QUERYSUPPORT = 0x0008;
constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
constexpr TW_UINT16 MSG_OPENDS = 0x0401;
constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
constexpr TW_UINT16 MSG_USERSELECT = 0x0403;
constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
constexpr TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
constexpr TW_UINT16 MSG_STOPFEEDER = 0x0702;

// Return codes.
constexpr TW_UINT16 TWRC_SUCCESS = 0;
constexpr TW_UINT16 TWRC_FAILURE = 1;
constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
constexpr TW_UINT16 TWRC_CANCEL = 3;
constexpr TW_UINT16 TWRC_DSEVENT = 4;
constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
constexpr TW_UINT16 TWRC_XFERDONE = 6;
constexpr TW_UINT16 TWRC_ENDOFLIST = 7;

// Identity values.
constexpr TW_UINT16 TWLG_ENGLISH_USA = 13;
constexpr TW_UINT16 TWCY_USA = 1;

// The data source entry, exported by name as "DS_Entry".
extern "C" typedef TW_UINT16(WINAPI *DSENTRYPROC)(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat,
                                                  TW_UINT16 msg, TW_MEMREF data);

// The scanner's own data source that DE550.ds stands in front of: its file
// below the maker's root folder (ProgramFilesDir + "\Dezode Electronics\").
constexpr const char *DSORG_MODULE_NAME = "DE550.ds.org";
constexpr const char *DSORG_RELATIVE_PATH = "DE550\\DE550.ds.org";
