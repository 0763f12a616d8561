// What the scanner can do: the capability probe of the driver start fills
// these from the selected model's section of the default-value table; the
// standard tag classes offer them as their choices. The message thread only
// (framework/driver/driver_life.h).
#pragma once

#include <windows.h>

#include <vector>

#include "choice.h"
#include "values.h"

// A list with a fixed capacity: entries beyond it are not appended.
template <class T, size_t N> class SDKCappedListC {
public:
    void Append(const T &value)
    {
        if (m_count < N)
            m_items[m_count++] = value;
    }
    void Clear() { m_count = 0; }
    LONG Count() const { return LONG(m_count); }
    const T *Data() const { return m_items; }
    const T &operator[](LONG i) const { return m_items[i]; }
    static constexpr size_t Capacity() { return N; }

private:
    T m_items[N] = {};
    size_t m_count = 0;
};

// Image kinds, the index of the per-kind results.
enum : LONG { SDK_KIND_BITONAL = 0, SDK_KIND_GRAY = 1, SDK_KIND_COLOUR = 2, SDK_KIND_COUNT = 3 };

// One resolution set: kind 0 a range (default, minimum, maximum, step),
// kind 1 a list (default, then the values), any other kind no values.
struct SDKResolutionSetC {
    LONG kind = 2;
    std::vector<SDKRationalC> values;
};

// Resolution sets in probe order: X for bitonal, gray, colour, then Y.
enum : LONG { SDK_RES_X = 0, SDK_RES_Y = 3, SDK_RES_SETS = 6 };

struct SDKCapabilitiesC {
    // ---- image modes and depths ----
    SDKCappedListC<LONG, 2> sampleCounts;
    SDKCappedListC<LONG, 12> grayDepths;
    SDKCappedListC<LONG, 12> colourDepths;
    SDKCappedListC<LONG, 12> stdGrayDepths;
    SDKCappedListC<LONG, 12> stdColourDepths;
    SDKCappedListC<LONG, 25> modes;
    SDKCappedListC<LONG, 25> stdModes;
    LONG paletteModeCount = 0;
    bool gray4BitStandard = false; // key 13500
    bool colour2Bit = false;       // the 3- and 6-bit switches and the palette bits are driver members
    LONG kindValues[SDK_KIND_COUNT] = {}; // keys 1003, 1103, 1203

    // ---- compression and layout ----
    SDKCappedListC<LONG, 10> compressions[SDK_KIND_COUNT];
    bool group3OneD = false;
    bool group3TwoD = false;
    bool group4 = false;
    bool jbigBitonal = false;
    bool jbigGray = false;
    bool jpeg = false;
    bool jpegGray = false;
    SDKCappedListC<LONG, 3> planar;
    bool chunky = false;
    LONG fillOrder = 1;
    std::vector<SDKChoiceAsciiItemC> dithers; // (name, i + 1, 0)

    // ---- page sizes and window geometry ----
    std::vector<SDKChoiceAsciiItemC> pageSizes; // (name, packed width, packed length), "Scanner's Maximum" last
    SDKChoiceAsciiItemC defaultPage;            // the model's default page (key 3000)
    LONG minWidthPixels = 0, maxWidthPixels = 0;   // keys 3101, 3103
    LONG minLengthPixels = 0, maxLengthPixels = 0; // keys 3105, 3107
    // The resolutions the smallest width and length were counted at, which
    // makes them measures; 0 (the model's keys) for pixels at any resolution.
    SDKRationalC minWidthPixelsAt, minLengthPixelsAt;
    SDKRationalC minWidth, maxWidth, minLength, maxLength; // keys 3100, 3102, 3104, 3106 (inches)
    LONG widthChoice = 0, lengthChoice = 0;        // keys 3108, 3109
    LONG widthOffsetAlign = 1, lengthOffsetAlign = 1; // keys 3200, 3202 (negative: bytes)
    LONG widthStep = 1, lengthStep = 1;               // keys 3201, 3203
    LONG alignment3300 = 1;                           // key 3300

    // ---- brightness and contrast ----
    bool brightnessAuto[SDK_KIND_COUNT] = {}; // keys 1001, 1101, 1201
    LONG brightnessValues[5] = {};            // keys 4000, 4005, 4003, 4002, 4001 in that order
    bool contrastAuto[SDK_KIND_COUNT] = {};   // keys 1002, 1102, 1202
    LONG contrastValues[2] = {};              // keys 4100, 4101

    // ---- resolutions and preview ----
    SDKResolutionSetC resolutions[SDK_RES_SETS];
    SDKRationalC previewResolution[SDK_KIND_COUNT]; // keys 1007 + 100n
    LONG previewMode[SDK_KIND_COUNT] = {};          // keys 1008 + 100n

    // ---- scan flow ----
    LONG scanAheadPages = 5;            // key 11000
    LONG scanAheadBytes = 2048 * 1024;  // key 11001 x 1024; 0x7FFFFFFF without a limit
    bool scanTypeCapability = false;    // the capability bit's answer for key 11100
    DWORD scanTypeBits = 37;            // key 11100, adjusted
    LONG maxPageCount = 500;            // key 11101
    LONG manualTimeoutMin = 3, manualTimeoutMax = 60, manualTimeoutDefault = 30; // keys 11102 to 11104
    SDKCappedListC<LONG, 7> scanTypes;
    DWORD scanTypeFlags = 0;

    // ---- orientation and processing ----
    bool orientationSwitch = false;  // key 11105 equals 1
    bool orientationSupport = true;  // key 13000
    LONG axisMode = 1;               // key 13001
    LONG windowMode = 1;             // key 13002 (0 when the axis mode is 1)
    LONG capabilityCode = 0;         // key 13100
    bool softwareThresholding = false; // key 13400
};

// The smallest width (or length) of the capabilities in pixels at
// `resolution`, rounded up; pixels that belong to no resolution as they are.
LONG SDKMinPixelsAt(const SDKCapabilitiesC &c, bool width, const SDKRationalC &resolution);
// The same smallest size in inches; pixels of no resolution of their own are
// counted at `inForce`.
SDKRationalC SDKMinInches(const SDKCapabilitiesC &c, bool width, const SDKRationalC &inForce);

// A mode value: bits per sample in the low byte, samples per pixel in the
// second; palette modes carry 2 or 3 in the third byte. A standard format is
// a palette mode or one of (1, 1), (1, 4), (1, 8) and (3, 8).
bool SDKIsStandardFormat(LONG mode);

// A measure in inches packed into 32 bits: numerator in the low 16 bits,
// denominator in the high 16 bits. A value whose parts do not fit becomes
// the nearest value that does; negative values pack as 0.
LONG SDKPackMeasure(const SDKRationalC &inches);
// The measure back; a zero denominator reads as 1.
SDKRationalC SDKUnpackMeasure(LONG packed);

class SDKTagBaseC;
// Width and length in inches of the page a page-size tag selects from its
// list (0/1 for a name the list lacks), exchanged while the orientation tag
// holds an even value. Either pointer may be null.
void SDKPageSizeOf(SDKTagBaseC *pageSize, SDKTagBaseC *orientation, SDKRationalC *width, SDKRationalC *length);
