// ASPI for Win32 (wnaspi32.dll): the request blocks, codes and entries the
// driver uses, written from the published interface. The entries are cdecl,
// as the interface defines them, and exported undecorated.
#pragma once

#include <windows.h>

#include <stddef.h>

// ---- request commands ----
enum : BYTE {
    SC_HA_INQUIRY = 0x00,
    SC_EXEC_SCSI_CMD = 0x02,
    SC_ABORT_SRB = 0x03,
    SC_RESCAN_SCSI_BUS = 0x07,
    SC_GETSET_TIMEOUTS = 0x08,
};

// ---- request statuses (SRB_Status) ----
enum : BYTE {
    SS_PENDING = 0x00,
    SS_COMP = 0x01,
    SS_ABORTED = 0x02,
    SS_ABORT_FAIL = 0x03,
    SS_ERR = 0x04,
    SS_INVALID_CMD = 0x80,
    SS_INVALID_HA = 0x81,
    SS_NO_DEVICE = 0x82,
    SS_NO_ADAPTERS = 0xE8,
};

// ---- request flags (SRB_Flags) ----
enum : BYTE {
    SRB_DIR_IN = 0x08,
    SRB_DIR_OUT = 0x10,
    SRB_EVENT_NOTIFY = 0x40,
};

// ---- host adapter status (SRB_HaStat) and target status (SRB_TargStat) ----
enum : BYTE {
    HASTAT_OK = 0x00,
    STATUS_GOOD = 0x00,
    STATUS_CHKCOND = 0x02,
    STATUS_BUSY = 0x08,
    STATUS_RESCONF = 0x18,
};

#define ASPI_SENSE_LEN 14 // sense bytes an execute request asks for by default
#define ASPI_CDB_MAX 16   // command area of an execute request

#pragma pack(push, 1)

// SC_HA_INQUIRY
typedef struct SRB_HAInquiry {
    BYTE SRB_Cmd;
    BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    BYTE HA_Count;
    BYTE HA_SCSI_ID;
    BYTE HA_ManagerId[16];
    BYTE HA_Identifier[16];
    BYTE HA_Unique[16]; // 0-1 alignment mask, 3 max targets, 8-11 transfer pages (4.5 and later)
    WORD HA_Rsvd1;
} SRB_HAInquiry;

// SC_EXEC_SCSI_CMD
typedef struct SRB_ExecSCSICmd {
    BYTE SRB_Cmd;
    BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    BYTE SRB_Target;
    BYTE SRB_Lun;
    WORD SRB_Rsvd1;
    DWORD SRB_BufLen;
    BYTE *SRB_BufPointer;
    BYTE SRB_SenseLen;
    BYTE SRB_CDBLen;
    BYTE SRB_HaStat;
    BYTE SRB_TargStat;
    void *SRB_PostProc; // event handle with SRB_EVENT_NOTIFY
    BYTE SRB_Rsvd2[20];
    BYTE CDBByte[ASPI_CDB_MAX];
    BYTE SenseArea[ASPI_SENSE_LEN + 2];
} SRB_ExecSCSICmd;

// SC_ABORT_SRB
typedef struct SRB_Abort {
    BYTE SRB_Cmd;
    BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    void *SRB_ToAbort;
} SRB_Abort;

// SC_RESCAN_SCSI_BUS
typedef struct SRB_RescanPort {
    BYTE SRB_Cmd;
    BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
} SRB_RescanPort;

// SC_GETSET_TIMEOUTS
typedef struct SRB_GetSetTimeouts {
    BYTE SRB_Cmd;
    BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    BYTE SRB_Target;
    BYTE SRB_Lun;
    DWORD SRB_Timeout; // seconds
} SRB_GetSetTimeouts;

// GetASPI32Buffer / FreeASPI32Buffer
typedef struct ASPI32BUFF {
    BYTE *AB_BufPointer;
    DWORD AB_BufLen;
    DWORD AB_ZeroFill;
    DWORD AB_Reserved;
} ASPI32BUFF;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(SRB_HAInquiry) == 60, "SRB_HAInquiry");
static_assert(offsetof(SRB_HAInquiry, HA_Count) == 8 && offsetof(SRB_HAInquiry, HA_Identifier) == 26 &&
                  offsetof(SRB_HAInquiry, HA_Unique) == 42,
              "SRB_HAInquiry offsets");
static_assert(sizeof(SRB_ExecSCSICmd) == 80, "SRB_ExecSCSICmd");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Target) == 8 && offsetof(SRB_ExecSCSICmd, SRB_BufLen) == 12 &&
                  offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == 16 && offsetof(SRB_ExecSCSICmd, SRB_SenseLen) == 20 &&
                  offsetof(SRB_ExecSCSICmd, SRB_PostProc) == 24 && offsetof(SRB_ExecSCSICmd, CDBByte) == 48 &&
                  offsetof(SRB_ExecSCSICmd, SenseArea) == 64,
              "SRB_ExecSCSICmd offsets");
static_assert(sizeof(SRB_Abort) == 12 && offsetof(SRB_Abort, SRB_ToAbort) == 8, "SRB_Abort");
static_assert(sizeof(SRB_RescanPort) == 8, "SRB_RescanPort");
static_assert(sizeof(SRB_GetSetTimeouts) == 14 && offsetof(SRB_GetSetTimeouts, SRB_Timeout) == 10,
              "SRB_GetSetTimeouts");
static_assert(sizeof(ASPI32BUFF) == 16, "ASPI32BUFF");
#endif

// GetASPI32SupportInfo answers the status in bits 8-15 and the adapter count in bits 0-7.
#define ASPI_SUPPORT_STATUS(info) BYTE(((info) >> 8) & 0xFF)
#define ASPI_SUPPORT_COUNT(info) BYTE((info) & 0xFF)

typedef DWORD(__cdecl *PFN_SendASPI32Command)(void *srb);
typedef DWORD(__cdecl *PFN_GetASPI32SupportInfo)(void);
typedef BOOL(__cdecl *PFN_GetASPI32Buffer)(ASPI32BUFF *buffer);
typedef BOOL(__cdecl *PFN_FreeASPI32Buffer)(ASPI32BUFF *buffer);

#ifdef ASPI_EXPORTS
#ifdef __cplusplus
extern "C" {
#endif
DWORD __cdecl SendASPI32Command(void *srb);
DWORD __cdecl GetASPI32SupportInfo(void);
BOOL __cdecl GetASPI32Buffer(ASPI32BUFF *buffer);
BOOL __cdecl FreeASPI32Buffer(ASPI32BUFF *buffer);
#ifdef __cplusplus
}
#endif
#endif
