// SCSI command blocks and the data blocks they return, described by tables of
// named fields. A descriptor lays its fields out one after another in an owned
// buffer, writes their defaults, reads and writes each field (numbers are
// big-endian, as SCSI wants) and dumps itself field by field to the trace.
#pragma once

#include <windows.h>

#include <vector>

// Kinds of fields. A bits entry lives in the bit-field byte before it.
enum CMDType : LONG {
    CMD_END = 0,      // closes a table
    CMD_BYTE = 1,     // 1 byte
    CMD_WORD = 2,     // 2 bytes, big-endian
    CMD_3BYTE = 3,    // 3 bytes, big-endian
    CMD_DWORD = 4,    // 4 bytes, big-endian
    CMD_BITFIELD = 5, // 1 byte holding the bits entries that follow; built as 0
    CMD_BITS = 6,     // `mask` bits of the preceding bit-field byte; size 0
    CMD_BYTES = 7,    // raw bytes
    CMD_BYTES2 = 8,   // raw bytes, handled as CMD_BYTES
};

// One row of a descriptor's table.
struct SDKCmdFieldC {
    CMDType type;
    LONG size;         // bytes (0 for bits)
    BYTE mask;         // bits: the bits within their byte (contiguous, non-zero)
    const char *name;
    DWORD value;       // default of numbers and bits
    const BYTE *bytes; // default of byte strings; null for zeros
};

constexpr LONG SDK_CMD_BUILD_OK = 0;
constexpr LONG SDK_CMD_BUILD_BAD_MASK = 99; // a bits entry had an invalid mask

class SDKCmdC {
public:
    // Builds the descriptor from `table` (closed by a CMD_END row); a bad
    // mask is traced as a warning and leaves that entry without effect.
    SDKCmdC(const char *name, const SDKCmdFieldC *table);
    SDKCmdC(const SDKCmdC &) = delete;
    SDKCmdC &operator=(const SDKCmdC &) = delete;

    // ---- the whole block ----
    LONG GetSize() const { return LONG(m_buffer.size()); }
    BYTE *GetBuffer() { return m_buffer.data(); }
    const BYTE *GetBuffer() const { return m_buffer.data(); }
    const char *GetName() const { return m_name; }
    LONG BuildStatus() const { return m_buildStatus; }

    // ---- fields by table index ----
    // Numbers store their low bits big-endian; bits go into their mask;
    // a bit-field byte is set to 0; byte strings are not touched.
    void SetValue(int field, DWORD value);
    // Numbers and bits decoded; 0 for byte strings and bit-field bytes.
    DWORD GetValue(int field) const;
    // Byte strings: copies the field's size from `bytes`, zeros for null.
    void SetBytes(int field, const void *bytes);
    BYTE *GetBytes(int field);
    int FieldCount() const { return int(m_fields.size()); }

    // Writes the descriptor to the trace in `category`.
    void Dump(LONG category) const;

private:
    struct Placed {
        SDKCmdFieldC def;
        BYTE *data;
    };

    LONG build(const SDKCmdFieldC *table);
    void write_default(Placed &f);
    const Placed *field(int index) const;

    const char *m_name;
    std::vector<BYTE> m_buffer;
    std::vector<Placed> m_fields;
    LONG m_buildStatus = SDK_CMD_BUILD_OK;
};

// Accessors named after the fields.
#define SDK_CMD_NUMBER(Name, Index)                                                                    \
    void Set##Name(DWORD value) { SetValue(Index, value); }                                            \
    DWORD Get##Name() const { return GetValue(Index); }
#define SDK_CMD_STRING(Name, Index)                                                                    \
    void Set##Name(const void *bytes) { SetBytes(Index, bytes); }                                      \
    BYTE *Get##Name() { return GetBytes(Index); }

// Which transport's copy of a descriptor: they differ only in the names of
// their reserved fields.
enum class SDKCmdFlavor { Sti, Aspi };

// SCSI INQUIRY, 6 bytes.
class InquiryCDB : public SDKCmdC {
public:
    explicit InquiryCDB(SDKCmdFlavor flavor = SDKCmdFlavor::Sti);
    SDK_CMD_NUMBER(ucOpCode, 0)
    SDK_CMD_NUMBER(ucEVPD, 1)
    SDK_CMD_NUMBER(ucPageCode, 2)
    SDK_CMD_NUMBER(ucAllocationLength, 4)
};

// The INQUIRY answer, 111 bytes.
class InquiryData : public SDKCmdC {
public:
    explicit InquiryData(SDKCmdFlavor flavor = SDKCmdFlavor::Sti);
    SDK_CMD_NUMBER(ucDeviceType, 0)
    SDK_CMD_NUMBER(ucVersion, 2)
    SDK_CMD_NUMBER(ucDataFormat, 3)
    SDK_CMD_NUMBER(ucExtraLength, 4)
    SDK_CMD_NUMBER(ucMisc, 6)
    SDK_CMD_STRING(szVendorId, 7)
    SDK_CMD_STRING(szProductId, 8)
    SDK_CMD_STRING(szProductRevision, 9)
};

// SCSI REQUEST SENSE, 6 bytes.
class SenseCDB : public SDKCmdC {
public:
    SenseCDB();
    SDK_CMD_NUMBER(OpCode, 0)
    SDK_CMD_NUMBER(Lun, 1)
    SDK_CMD_NUMBER(Length, 3)
    SDK_CMD_NUMBER(ControlLink, 4)
};

// The 6-byte data-in (READ) and data-out (SEND) commands.
class ReadCDB : public SDKCmdC {
public:
    ReadCDB();
    SDK_CMD_NUMBER(OperationCode, 0)
    SDK_CMD_NUMBER(LUN, 2)
    SDK_CMD_NUMBER(TransferLength, 3)
};

class SendCDB : public SDKCmdC {
public:
    SendCDB();
    SDK_CMD_NUMBER(OperationCode, 0)
    SDK_CMD_NUMBER(LUN, 2)
    SDK_CMD_NUMBER(TransferLength, 3)
};

#undef SDK_CMD_NUMBER
#undef SDK_CMD_STRING
