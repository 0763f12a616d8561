/*
 * Turns tables of typed fields into packed byte buffers for SCSI command blocks and their answers.
 * The constructor hands its table to build, which sizes the buffer, places the fields in table
 * order and writes their defaults through the same setters that callers use later. Fields are
 * addressed by their index in the table, bits entries included, and numbers are stored big-endian.
 * Dump walks the same fields to trace their contents. The tables near the end fix the layouts, so
 * moving a row changes both its byte offset and its index.
 */
#include "scsi_cmd.h"

#include "trace.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kRule = "--- ----- ------------------------- ---------- ----------- -----\n";
constexpr int kBytesPerLine = 4;
// Sum of the head formats in Dump: 3 for the offset, 7 for the type, 25 + 1 for the name, 10 + 1
// for the value. It has to change with them, or continuation lines lose their alignment.
constexpr int kHeadWidth = 47; // width of a dump line before its bytes

// Bytes a field adds to the buffer. Only the two byte-array types use the table's size, with a
// negative one counted as 0. Bits entries fall to the default and add 0, because they share the
// byte of the field before them.
LONG field_size(CMDType type, LONG size)
{
    switch (type) {
    case CMD_BYTE:
    case CMD_BITFIELD:
        return 1;
    case CMD_WORD:
        return 2;
    case CMD_3BYTE:
        return 3;
    case CMD_DWORD:
        return 4;
    case CMD_BYTES:
    case CMD_BYTES2:
        return size > 0 ? size : 0;
    default:
        return 0;
    }
}

// A valid mask is non-zero with contiguous bits.
bool mask_valid(BYTE mask)
{
    // Without this exit the loop below would never end, as a zero mask has no set bit to stop at.
    if (mask == 0)
        return false;
    unsigned m = mask;
    while ((m & 1) == 0)
        m >>= 1;
    // With the low zeros gone, a contiguous mask is one less than a power of two: 0xE0 becomes 7
    // and 7 & 8 is 0, while 0xA0 becomes 5 and 5 & 6 leaves 4.
    return (m & (m + 1)) == 0;
}

// Position of the lowest set bit, 5 for 0xE0. A zero mask, which build gives to a rejected entry,
// answers 0.
int mask_shift(BYTE mask)
{
    int shift = 0;
    while (mask && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Fills from the last byte backwards, so 0x012345 in three bytes becomes 01 23 45. Higher bits
// that do not fit are dropped without notice.
void put_big_endian(BYTE *data, LONG size, DWORD value)
{
    for (LONG i = size - 1; i >= 0; --i) {
        data[i] = BYTE(value);
        value >>= 8;
    }
}

DWORD get_big_endian(const BYTE *data, LONG size)
{
    DWORD value = 0;
    for (LONG i = 0; i < size; ++i)
        value = (value << 8) | data[i];
    return value;
}

} // namespace

// A bad mask does not stop construction: it is traced and kept in m_buildStatus, and the remaining
// fields work as usual.
SDKCmdC::SDKCmdC(const char *name, const SDKCmdFieldC *table) : m_name(name ? name : "")
{
    m_buildStatus = build(table);
    if (m_buildStatus == SDK_CMD_BUILD_BAD_MASK)
        SDKPrintfCat(0, "WARNING: Problem initializing CMD %s\n", m_name);
}

// Works in two passes: the first measures, the second places. The buffer gets its full size in
// between because each placed field keeps a pointer into it, and growing it later would leave
// those pointers dangling. A null table gives an empty buffer without fields.
LONG SDKCmdC::build(const SDKCmdFieldC *table)
{
    LONG total = 0;
    size_t count = 0;
    for (const SDKCmdFieldC *f = table; f && f->type != CMD_END; ++f, ++count)
        total += field_size(f->type, f->size);
    m_buffer.assign(size_t(total), 0);
    m_fields.reserve(count);

    LONG status = SDK_CMD_BUILD_OK;
    LONG position = 0;
    for (size_t i = 0; i < count; ++i) {
        Placed p{table[i], nullptr};
        if (p.def.type == CMD_BITS) {
            // A bits entry sits on the byte before the current position.
            if (!mask_valid(p.def.mask) || position == 0) {
                // A zero mask makes the entry inert: writes change no bit and reads answer 0. The
                // entry itself stays, so the indexes of later fields do not shift.
                p.def.mask = 0;
                status = SDK_CMD_BUILD_BAD_MASK;
            }
            // In kReadCdb, position is 2 when the LUN row is reached, so its bits go to byte 1,
            // the bit-field byte.
            p.data = m_buffer.data() + (position > 0 ? position - 1 : 0);
        } else {
            p.data = m_buffer.data() + position;
            position += field_size(p.def.type, p.def.size);
        }
        m_fields.push_back(p);
        // Defaults go in table order. The bit-field byte is cleared first and its bits are merged
        // afterwards; the reverse order would wipe them.
        write_default(m_fields.back());
    }
    return status;
}

// The index is found by pointer difference, so the argument must be an element of m_fields and not
// a copy.
void SDKCmdC::write_default(Placed &f)
{
    if (f.def.type == CMD_BYTES || f.def.type == CMD_BYTES2)
        SetBytes(int(&f - m_fields.data()), f.def.bytes);
    else
        SetValue(int(&f - m_fields.data()), f.def.value);
}

const SDKCmdC::Placed *SDKCmdC::field(int index) const
{
    return index >= 0 && size_t(index) < m_fields.size() ? &m_fields[size_t(index)] : nullptr;
}

// An index out of range and a byte-array field are ignored without an error.
void SDKCmdC::SetValue(int index, DWORD value)
{
    Placed *f = const_cast<Placed *>(field(index));
    if (!f || !f->data)
        return;
    switch (f->def.type) {
    case CMD_BYTE:
    case CMD_WORD:
    case CMD_3BYTE:
    case CMD_DWORD:
        put_big_endian(f->data, field_size(f->def.type, 0), value);
        break;
    case CMD_BITFIELD:
        *f->data = 0;
        break;
    // Merges the value and leaves the other bits of the byte alone. With mask 0xE0, value 5 is
    // shifted to 0xA0; value 9 gives 0x120, of which the mask keeps 0x20, so excess bits never
    // reach the neighbours.
    case CMD_BITS: {
        BYTE mask = f->def.mask;
        *f->data = BYTE((*f->data & ~mask) | ((value << mask_shift(mask)) & mask));
        break;
    }
    default:
        break;
    }
}

// Answers 0 for a bad index, a byte array or a whole bit-field byte, so 0 does not prove that a
// numeric field was read.
DWORD SDKCmdC::GetValue(int index) const
{
    const Placed *f = field(index);
    if (!f || !f->data)
        return 0;
    switch (f->def.type) {
    case CMD_BYTE:
    case CMD_WORD:
    case CMD_3BYTE:
    case CMD_DWORD:
        return get_big_endian(f->data, field_size(f->def.type, 0));
    case CMD_BITS:
        return DWORD((*f->data & f->def.mask) >> mask_shift(f->def.mask));
    default:
        return 0;
    }
}

// Copies the whole field whatever the source holds, so the caller must supply at least the field's
// size: 8 bytes for szVendorId, even for a shorter name. Null clears the field.
void SDKCmdC::SetBytes(int index, const void *bytes)
{
    Placed *f = const_cast<Placed *>(field(index));
    if (!f || !f->data || (f->def.type != CMD_BYTES && f->def.type != CMD_BYTES2))
        return;
    size_t n = size_t(field_size(f->def.type, f->def.size));
    if (bytes)
        memcpy(f->data, bytes, n);
    else
        memset(f->data, 0, n);
}

// The pointer leads into the object's own buffer, so writing through it changes the command. The
// text fields have no terminator: szProductId follows directly after the 8 bytes of szVendorId.
BYTE *SDKCmdC::GetBytes(int index)
{
    const Placed *f = field(index);
    if (!f || (f->def.type != CMD_BYTES && f->def.type != CMD_BYTES2))
        return nullptr;
    return f->data;
}

void SDKCmdC::Dump(LONG category) const
{
    if (!SDKTraceEnabled(category))
        return;
    SDKPrintfCat(category, "Dump of \"%s\" (%d bytes):\n", m_name, int(GetSize()));
    SDKPrintfCat(category, "Off Size  Name                      Decimal    Bytes       Ascii\n");
    SDKPrintfCat(category, "%s", kRule);

    // Recomputed by adding sizes in the order build used, so it matches the real placement.
    int offset = 0;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Placed &f = m_fields[i];
        const char *name = f.def.name ? f.def.name : "";
        int value = int(GetValue(int(i)));
        char head[128];
        switch (f.def.type) {
        case CMD_BYTE:
            snprintf(head, sizeof head, "%-3d byte  %-25s %-10d ", offset, name, value);
            break;
        case CMD_WORD:
            snprintf(head, sizeof head, "%-3d word  %-25s %-10d ", offset, name, value);
            break;
        case CMD_3BYTE:
            snprintf(head, sizeof head, "%-3d 3     %-25s %-10d ", offset, name, value);
            break;
        case CMD_DWORD:
            snprintf(head, sizeof head, "%-3d dword %-25s %-10d ", offset, name, value);
            break;
        // The row shows only the raw byte; its decoded parts follow in the bits rows.
        case CMD_BITFIELD:
            snprintf(head, sizeof head, "%-3d btfld %-25s %-10s ", offset, "", "");
            break;
        case CMD_BITS:
            // Bits show their decoded value only, at their bit-field byte.
            SDKPrintfCat(category, "%-3d bit   %-25s %-10d ", offset - 1, name, value);
            // Skips the addition to offset at the end of the loop, since bits occupy no byte of
            // their own.
            continue;
        case CMD_BYTES:
        case CMD_BYTES2:
            snprintf(head, sizeof head, "%-3d %-3d   %-25s %10s ", offset, int(f.def.size), name, "");
            break;
        default:
            SDKPrintfCat(category, "Warning: CMDType not recognized");
            continue;
        }

        LONG size = field_size(f.def.type, f.def.size);
        // A field without bytes never enters the loop below, so its head is printed here.
        if (size == 0)
            SDKPrintfCat(category, "%s", head);
        // Longer fields wrap after four bytes: the 8 bytes of szVendorId take two lines, the
        // second starting with blanks in place of the head.
        for (LONG start = 0; start < size; start += kBytesPerLine) {
            char line[160];
            int pos = start == 0 ? snprintf(line, sizeof line, "%s", head)
                                 : snprintf(line, sizeof line, "%*s", kHeadWidth, "");
            // Missing bytes of a short last line are filled with three blanks each, which keeps
            // the text column in place.
            for (LONG j = start; j < start + kBytesPerLine; ++j)
                pos += j < size ? snprintf(line + pos, sizeof line - pos, "%02x ", f.data[j])
                                : snprintf(line + pos, sizeof line - pos, "   ");
            for (LONG j = start; j < start + kBytesPerLine && j < size; ++j) {
                BYTE b = f.data[j];
                // Bytes below 0x20 and from 0x80 up show as a dot, so a line break in the data
                // cannot split the trace line.
                line[pos++] = (b < 0x20 || b >= 0x80) ? '.' : char(b);
            }
            line[pos] = 0;
            SDKPrintfCat(category, "%s", line);
        }
        offset += int(size);
    }
    SDKPrintfCat(category, "%s", kRule);
}

// ---- the descriptors ----

namespace {

// The default allocation length of 36 covers InquiryData up to the end of szProductRevision: 8
// header bytes, then 8 + 16 + 4. A caller wanting more has to raise it.
const SDKCmdFieldC kInquiryCdbSti[] = {
    {CMD_BYTE, 1, 0, "ucOpCode", 0x12, nullptr},
    {CMD_BYTE, 1, 0, "ucEVPD", 0, nullptr},
    {CMD_BYTE, 1, 0, "ucPageCode", 0, nullptr},
    {CMD_BYTES, 1, 0, "reserved_309", 0, nullptr},
    {CMD_BYTE, 1, 0, "ucAllocationLength", 36, nullptr},
    {CMD_BYTES, 1, 0, "reserved_311", 0, nullptr},
    {CMD_END, 0, 0, nullptr, 0, nullptr},
};

const SDKCmdFieldC kInquiryCdbAspi[] = {
    {CMD_BYTE, 1, 0, "ucOpCode", 0x12, nullptr},
    {CMD_BYTE, 1, 0, "ucEVPD", 0, nullptr},
    {CMD_BYTE, 1, 0, "ucPageCode", 0, nullptr},
    {CMD_BYTES, 1, 0, "reserved_505", 0, nullptr},
    {CMD_BYTE, 1, 0, "ucAllocationLength", 36, nullptr},
    {CMD_BYTES, 1, 0, "reserved_507", 0, nullptr},
    {CMD_END, 0, 0, nullptr, 0, nullptr},
};

// One row list serves both flavours, so their layouts cannot drift apart; only the names of the
// reserved fields differ. The rows add up to 111 bytes, with the vendor at offset 8, the product
// at 16 and the revision at 32.
#define INQUIRY_DATA_ROWS(r1, r2, r3)                                                                  \
    {CMD_BYTE, 1, 0, "ucDeviceType", 0, nullptr}, {CMD_BYTES, 1, 0, r1, 0, nullptr},                  \
        {CMD_BYTE, 1, 0, "ucVersion", 0, nullptr}, {CMD_BYTE, 1, 0, "ucDataFormat", 0, nullptr},     \
        {CMD_BYTE, 1, 0, "ucExtraLength", 0, nullptr}, {CMD_BYTES, 2, 0, r2, 0, nullptr},            \
        {CMD_BYTE, 1, 0, "ucMisc", 0, nullptr}, {CMD_BYTES, 8, 0, "szVendorId", 0, nullptr},         \
        {CMD_BYTES, 16, 0, "szProductId", 0, nullptr},                                               \
        {CMD_BYTES, 4, 0, "szProductRevision", 0, nullptr}, {CMD_BYTES, 75, 0, r3, 0, nullptr},      \
    {                                                                                                  \
        CMD_END, 0, 0, nullptr, 0, nullptr                                                             \
    }

const SDKCmdFieldC kInquiryDataSti[] = {INQUIRY_DATA_ROWS("reserved_316", "reserved_320", "reserved_325")};
const SDKCmdFieldC kInquiryDataAspi[] = {INQUIRY_DATA_ROWS("reserved_512", "reserved_516", "reserved_521")};
#undef INQUIRY_DATA_ROWS

// Length defaults to 0, unlike the inquiry's 36, so the caller has to set it to the size of its
// sense buffer.
const SDKCmdFieldC kSenseCdb[] = {
    {CMD_BYTE, 1, 0, "OpCode", 3, nullptr},
    {CMD_BYTE, 1, 0, "Lun", 0, nullptr},
    {CMD_BYTES, 2, 0, "reserved_1066", 0, nullptr},
    {CMD_BYTE, 1, 0, "Length", 0, nullptr},
    {CMD_BYTE, 1, 0, "ControlLink", 0, nullptr},
    {CMD_END, 0, 0, nullptr, 0, nullptr},
};

// The rows add up to the 6 bytes of the CDB: 1 + 1 + 3 + 1, with LUN adding none. TransferLength
// is therefore field 3 but starts at byte 2, and a length of 0x010000 is stored there as 01 00 00.
const SDKCmdFieldC kReadCdb[] = {
    {CMD_BYTE, 1, 0, "OperationCode", 8, nullptr},
    {CMD_BITFIELD, 1, 0, "bitfield", 0, nullptr},
    {CMD_BITS, 0, 0xE0, "LUN", 0, nullptr},
    {CMD_3BYTE, 3, 0, "TransferLength", 0, nullptr},
    {CMD_BYTES, 1, 0, "reserved_58", 0, nullptr},
    {CMD_END, 0, 0, nullptr, 0, nullptr},
};

// Same layout as kReadCdb with opcode 0x0A, so the transfer length has the same 24-bit limit.
const SDKCmdFieldC kSendCdb[] = {
    {CMD_BYTE, 1, 0, "OperationCode", 0x0A, nullptr},
    {CMD_BITFIELD, 1, 0, "bitfield", 0, nullptr},
    {CMD_BITS, 0, 0xE0, "LUN", 0, nullptr},
    {CMD_3BYTE, 3, 0, "TransferLength", 0, nullptr},
    {CMD_BYTES, 1, 0, "reserved_76", 0, nullptr},
    {CMD_END, 0, 0, nullptr, 0, nullptr},
};

} // namespace

// Any flavour other than Aspi selects the STI table. The bytes are the same either way, and the
// choice shows only in the field names of a dump.
InquiryCDB::InquiryCDB(SDKCmdFlavor flavor)
    : SDKCmdC("InquiryCDB", flavor == SDKCmdFlavor::Aspi ? kInquiryCdbAspi : kInquiryCdbSti)
{
}

InquiryData::InquiryData(SDKCmdFlavor flavor)
    : SDKCmdC("InquiryData", flavor == SDKCmdFlavor::Aspi ? kInquiryDataAspi : kInquiryDataSti)
{
}

SenseCDB::SenseCDB() : SDKCmdC("SenseCDB", kSenseCdb) {}
ReadCDB::ReadCDB() : SDKCmdC("ReadCDB", kReadCdb) {}
SendCDB::SendCDB() : SDKCmdC("SendCDB", kSendCdb) {}
