// Standard classes of the framework's version tag, its capability code and
// the image-processing filter and bar-code tags. No tag of this driver
// derives from them. The configuration runs of the image-processing
// module's code filters are not built: setting 1 where one would start
// answers "not supported".
#pragma once

#include "standard.h"

using SDKTagVersionC = SDKStdAsciiTagC<SDK_STD_VERSION>;
using SDKTagFilterChainC = SDKStdAsciiTagC<SDK_STD_FILTER_CHAIN>;
using SDKTagCapabilityCodeC = SDKStdLongTagC<SDK_STD_CAPABILITY_CODE>;

// A set of 1 outside bulk loading also sets tag 5410 while the chain's text
// is short enough to hold the configured filter.
class SDKTagFilterChainEnabledC : public SDKStdLongTagC<SDK_STD_FILTER_CHAIN_ENABLED> {
public:
    void SetLong(LONG index, LONG value) override;
};

// Setting 1 outside bulk loading runs the bar-code filter's configuration.
class SDKTagFilterConfigureC : public SDKStdLongTagC<SDK_STD_FILTER_CONFIGURE> {
public:
    void SetLong(LONG index, LONG value) override;
};

// Reads 1 while any filter switch is on.
class SDKTagAnyFilterEnabledC : public SDKStdLongTagC<SDK_STD_ANY_FILTER_ENABLED> {
public:
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;
};

// Reads 1 while bar-code or patch-code detection is on.
class SDKTagCodeFiltersC : public SDKStdLongTagC<SDK_STD_CODE_FILTERS> {
public:
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;
};

// Reads 1 while any bar-code type is listed in tag 1692.
class SDKTagBarcodeEnabledC : public SDKStdLongTagC<SDK_STD_BARCODE_ENABLED> {
public:
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;
};

// The list of bar-code types: twelve elements, 0 for a free one.
class SDKTagBarcodeTypesC : public SDKStdLongTagC<SDK_STD_BARCODE_TYPES> {
public:
    static constexpr LONG kElements = 12;
    LONG GetLengthDefault() override { return kElements; }
    void SetDefaultOne() override;
};

// The switch of one bar-code type in the list of tag 1692.
bool SDKBarcodeTypeListed(SDKDriverBaseC &driver, LONG code);
void SDKBarcodeTypeSet(SDKDriverBaseC &driver, LONG code, bool on);

template <LONG Code> class SDKTagBarcodeTypeC : public SDKStdLongTagC<SDK_STD_BARCODE_TYPE> {
public:
    LONG GetLong(LONG) override
    {
        SDKDriverBaseC &d = this->Driver();
        return d.m_bulkLoading || SDKBarcodeTypeListed(d, Code) ? 1 : 0;
    }
    void SetLong(LONG, LONG value) override { SDKBarcodeTypeSet(this->Driver(), Code, value != 0); }
};
