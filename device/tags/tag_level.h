// How a row of the roster becomes a tag member of SDK_DRIVERC:
//
//   member        DadTagMemberC<Level, Row>  binds the tag to its driver and
//                                            sends reads and writes through
//                                            the checking path
//   driver level  DadTagLevelT<Row>          the device layer's rules; by
//                                            default DadRowTagC over the
//                                            framework class
//   framework     DadFrameworkClassT<Row>    the standard class of the tag,
//                                            or its typed layer
//
// A tag whose behaviour differs from the row's gets a class of its own
// (driver_tags.h) and names it by specialising DadTagLevel.
#pragma once

#include "device_selection.h"
#include "standard_tags.h"
#include "tag.h"
#include "tag_member.h"
#include "tag_roster.h"

#include <type_traits>

// ---- framework class of a row ----

#define DAD_TYPED_ASCII SDKTagAsciiC
#define DAD_TYPED_LONG SDKTagLongC
#define DAD_TYPED_RATIONAL SDKTagRationalC
#define DAD_FRAMEWORK_CLASS_std(name, ttype) SDKTag##name##C
#define DAD_FRAMEWORK_CLASS_none(name, ttype) DAD_TYPED_##ttype

template <int Row> struct DadFrameworkClass;
#define DAD_ROSTER_FRAMEWORK(pos, name, ttype, number, rule, framework, ...)                                   \
    template <> struct DadFrameworkClass<dad_row::name> {                                                      \
        using type = DAD_FRAMEWORK_CLASS_##framework(name, ttype);                                            \
        static_assert(std::is_base_of_v<DAD_TYPED_##ttype, type>, #name ": the framework class has the type"); \
    };
DAD_TAG_ROSTER(DAD_ROSTER_FRAMEWORK)
#undef DAD_ROSTER_FRAMEWORK

template <int Row> using DadFrameworkClassT = typename DadFrameworkClass<Row>::type;

// ---- answers of the row ----

static_assert(
    [] {
        for (const DadTagRowC &row : kDadTagRows)
            if (row.rule != DadNumberRuleC::always && !row.framework)
                return false;
        return true;
    }(),
    "a number under a rule is answered by the row's framework class");

// The row's name, or its flatbed name while the driver saves or restores a
// settings file.
const char *DadRowName(const DadTagRowC &row, SDKDriverBaseC *driver);

// The driver level that the roster alone defines: number, saved, sticky and
// TWAIN word of the row over the framework class.
template <class Base, int Row> class DadRowTagC : public Base {
public:
    static constexpr int kRow = Row;

    // A number under a rule is the framework class's: it knows the rule.
    WORD GetTagID() override
    {
        return kDadTagRows[Row].rule == DadNumberRuleC::always ? kDadTagRows[Row].number : Base::GetTagID();
    }
    bool IsSaved() override { return kDadTagRows[Row].saved; }
    bool IsSticky() override { return kDadTagRows[Row].sticky; }
    DWORD GetTwainInfo() override { return kDadTagRows[Row].twain; }

    // The tag's steps of init_tags and uninit_tags: nothing to prepare
    // unless the tag's own class says so.
    LONG init() { return 0; }
    void uninit() {}
    // Resets the tag's control (none unless the tag's own class has one).
    void SetCtrlDefaults() {}
};

template <int Row> using DadRowLevelC = DadRowTagC<DadFrameworkClassT<Row>, Row>;

// The driver level of a row; driver_tags.h specialises it for the tags with
// rules of their own.
template <int Row> struct DadTagLevel {
    using type = DadRowLevelC<Row>;
};
// A row's own class: DAD_TAG_LEVEL(name, class) in the header of the class.
#define DAD_TAG_LEVEL(name, ...)                                                                               \
    template <> struct DadTagLevel<dad_row::name> {                                                           \
        using type = __VA_ARGS__;                                                                              \
    }

template <int Row> using DadTagLevelT = typename DadTagLevel<Row>::type;

// ---- member ----

// One tag member: registered in the driver's tag table when it is made (so
// in declaration order), named by its row.
template <class Level, int Row> class DadTagMemberC final : public SDKTagMemberC<Level> {
public:
    explicit DadTagMemberC(SDKDriverBaseC *driver) : SDKTagMemberC<Level>(driver, kDadTagRows[Row].name) {}

    const char *GetName() override { return DadRowName(kDadTagRows[Row], this->GetDriver()); }
};
