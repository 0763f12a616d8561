// The device selection tags: Config_1 lists every pair of a supported
// model and a connection on which that model answers and keeps the chosen
// pair in setscan.ini ("Model" and "Connection" in the module's section);
// ScannerID narrows the list to one model; Rescan makes the device
// layer search again and the list be built anew. The message thread only
// (framework/driver/driver_life.h); Config_1's choice may block on device
// input and output while its list is stale.
#pragma once

#include "tag.h"

class SDKDriverBaseC;

class SDKTagConfig_1C : public SDKTagAsciiC {
public:
    static constexpr LONG kMaxItems = 25;       // entries beyond it are dropped
    static constexpr size_t kTextSize = 128;    // an entry's text holds at most 127 characters

    WORD GetTagID() override { return ISIS_TAG_CONFIG_1; }
    bool IsSaved() override { return false; }
    // The typed Initialize; then the list is stale and only the current text is offered.
    void Initialize() override;
    // Current-only: the current text, default "". Otherwise the list of
    // matching devices, built by enumerating them when it is stale; errors of
    // the device pass on.
    void GetChoice(SDKChoiceHolderC &holder) override;
    // The text the choice answers at the index, as it stands.
    const char *GetChoiceText(LONG index, LONG mask) override;
    // Stores the text; "<model> on <connection>" also goes to "Model" and
    // "Connection" of setscan.ini (split at the last " on ").
    void SetAscii(const char *text) override;
    // "Model" and "Connection" of setscan.ini joined by " on ".
    void SetDefault() override;

    // ---- the list (states: current-only, stale, built) ----
    LONG m_iCount = 0;
    SDKChoiceAsciiItemC m_Items[kMaxItems]; // text "<model> on <connection>", value the model's number
    bool m_bListBuilt = false;
    bool m_bCurrentOnly = true;

private:
    void BuildList();
    void Enumerate(const std::string &filter);
    void AddItem(const std::string &model, const std::string &connection, LONG id);
};

class SDKTagScannerIDC : public SDKTagAsciiC {
public:
    WORD GetTagID() override { return ISIS_TAG_SCANNER_ID; }
    bool IsSaved() override { return false; }
};

// Driver-private (number 0).
class SDKTagRescanC : public SDKTagLongC {
public:
    bool IsSaved() override { return false; }
    // 0 to 1, step 1, default 0.
    void GetChoice(SDKChoiceHolderC &holder) override;
    // False under Windows 5.1 with the device type 0x40007.
    bool IsEnabled() override;
    void GetDisabledValue(SDKLongC &out) override { out.Set(0); }
    // 1: the device layer searches again and Config_1's list is stale.
    // Nothing is stored; other values do nothing.
    void SetLong(LONG index, LONG value) override;
};

// The driver's Config_1 tag as its class (null when it has none).
SDKTagConfig_1C *SDKConfig1Of(SDKDriverBaseC *driver);
