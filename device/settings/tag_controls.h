// The control families of AutoSize, DadManualFeed and XResolution, one
// variant per document place (DadManualFeed: the automatic one serves the
// flatbed too).
#pragma once

#include "choice.h"
#include "tag_ctrl.h"
#include "values.h"

#include <vector>

// A new control of the tag of roster row `row` for a document place; null
// when the tag has none there.
CTagCtrl *DadNewTagCtrl(SDKTagBaseC *owner, int row, LONG place);

// make_choice's init: a failure is logged and thrown.
void DadCtrlInitOrThrow(CTagCtrl &ctrl);

// ---- AutoSize: the list {0, 1}; each place remembers its value ----

class CAutoSizeTagCtrlBase : public CTagCtrl {
public:
    explicit CAutoSizeTagCtrlBase(SDKTagBaseC *tag) : m_tag(tag) {}
    SDKChoiceAnyC *make_choice() override; // {0}, default 0
    LONG update(SDKTagBaseC *sender) override;
    LONG init() override;
    void uninit() override {}
    void set_default() override { m_remembered = 0; }

protected:
    SDKTagBaseC *m_tag;
    std::vector<LONG> m_list;
    LONG m_remembered = 0;
};

class CAutoSizeTagCtrlAuto final : public CAutoSizeTagCtrlBase {
public:
    using CAutoSizeTagCtrlBase::CAutoSizeTagCtrlBase;
};
class CAutoSizeTagCtrlFeeder final : public CAutoSizeTagCtrlBase {
public:
    using CAutoSizeTagCtrlBase::CAutoSizeTagCtrlBase;
};
class CAutoSizeTagCtrlFlatbed final : public CAutoSizeTagCtrlBase {
public:
    using CAutoSizeTagCtrlBase::CAutoSizeTagCtrlBase;
};

// ---- DadManualFeed (the feeder's tag 4193) ----

class CManualFeedTagCtrlBase : public CTagCtrl {
public:
    explicit CManualFeedTagCtrlBase(SDKTagBaseC *tag) : m_tag(tag) {}
    SDKChoiceAnyC *make_choice() override; // default 0 when listed, else the first
    LONG update(SDKTagBaseC *sender) override;
    LONG init() override; // {0, 2}
    void uninit() override { m_list.clear(); }
    void set_default() override {}
    // Off in the feeder whenever the feeder is not the chosen place.
    virtual LONG _update(SDKTagBaseC *sender);

protected:
    SDKTagBaseC *m_tag;
    std::vector<LONG> m_list;
};

class CManualFeedTagCtrlAuto final : public CManualFeedTagCtrlBase {
public:
    using CManualFeedTagCtrlBase::CManualFeedTagCtrlBase;
};
// The feeder's own choices; the tag's value goes to the feeder.
class CManualFeedTagCtrlFeeder final : public CManualFeedTagCtrlBase {
public:
    using CManualFeedTagCtrlBase::CManualFeedTagCtrlBase;
    LONG init() override;
    LONG _update(SDKTagBaseC *sender) override;
};

// ---- XResolution ----

class CXResolutionTagCtrlBase : public CTagCtrl {
public:
    explicit CXResolutionTagCtrlBase(SDKTagBaseC *tag) : m_tag(tag) {}
    SDKChoiceAnyC *make_choice() override; // default 300/1 when listed, else the first
    LONG update(SDKTagBaseC *sender) override;
    LONG init() override { return 0; }
    void uninit() override { m_list.clear(); }
    void set_default() override { m_remembered = SDKRationalC(300, 1); }
    // Pulls the feeder's resolution into the tag.
    virtual LONG _update();
    // The default that make_choice gives.
    SDKRationalC Default();

protected:
    SDKTagBaseC *m_tag;
    std::vector<SDKRationalC> m_list;
    SDKRationalC m_remembered{300, 1};
};

// The feeder's resolutions, read again after every uninit.
class CXResolutionTagCtrlAuto : public CXResolutionTagCtrlBase {
public:
    using CXResolutionTagCtrlBase::CXResolutionTagCtrlBase;
    LONG init() override;
};
class CXResolutionTagCtrlFeeder final : public CXResolutionTagCtrlAuto {
public:
    using CXResolutionTagCtrlAuto::CXResolutionTagCtrlAuto;
};
// The flatbed's standard resolutions; never follows the feeder.
class CXResolutionTagCtrlFlatbed final : public CXResolutionTagCtrlBase {
public:
    using CXResolutionTagCtrlBase::CXResolutionTagCtrlBase;
    LONG init() override;
    void uninit() override {}
    LONG _update() override;
};
