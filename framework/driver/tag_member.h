// SDKTagMemberC<Level>: a tag as a member of its driver. It binds the tag to
// the driver, registers it in the driver's tag table when it is made, and
// sends every read and write that reaches its virtual Get/Set operations
// through the checking path of the typed layer; the user level of the
// checking path ends in Level's own accessors (its custom SetLong where it
// has one), never back in the member's forwarding operations.
//
// Declaring a tag: derive the tag's class ("Level") from a typed layer or a
// standard tag class, give it its number, choice and rules, and make the
// driver member an SDKTagMemberC<Level>:
//
//     class ModeC : public SDKTagLongC {
//         WORD GetTagID() override { return 1792; }
//         void GetChoice(SDKChoiceHolderC &h) override { ... }
//     };
//     SDKTagMemberC<ModeC> m_mode{this, "Mode"};
//
// Members register in declaration order, which is the order of the table.
#pragma once

#include "driver_base.h"
#include "tag.h"

#include <utility>

template <class Level> class SDKTagMemberC : public Level {
public:
    // `name` is a constant text that lives as long as the program.
    template <class... Args>
    SDKTagMemberC(SDKDriverBaseC *driver, const char *name, Args &&...args)
        : Level(std::forward<Args>(args)...), m_driver(driver), m_name(name)
    {
        m_driver->RegisterTag(this);
    }

    SDKDriverBaseC *GetDriver() override { return m_driver; }
    const char *GetName() override { return m_name; }

    // The class's choice while bulk loading or enabled, else its disabled choice.
    void GetChoice(SDKChoiceHolderC &holder) override
    {
        if (m_driver->m_bulkLoading || this->IsEnabled())
            Level::GetChoice(holder);
        else
            this->GetDisabledChoice(holder);
    }

    // ---- the checking path ----
    LONG GetLong(LONG index) override { return this->GetLongCheck(index, false); }
    void SetLong(LONG index, LONG value) override { this->SetLongCheck(index, value); }
    const char *GetAscii() override { return this->GetAsciiCheck(false); }
    void SetAscii(const char *text) override { this->SetAsciiCheck(text); }
    SDKRationalC GetRational(LONG index) override { return this->GetRationalCheck(index, false); }
    void SetRational(LONG index, const SDKRationalC &value) override { this->SetRationalCheck(index, value); }

    // ---- the user level: Level's own accessors ----
    void UserSetLong(LONG index, LONG value) override { Level::SetLong(index, value); }
    LONG UserGetLong(LONG index) override { return Level::GetLong(index); }
    void UserSetAscii(const char *text) override { Level::SetAscii(text); }
    const char *UserGetAscii() override { return Level::GetAscii(); }
    void UserSetRational(LONG index, const SDKRationalC &value) override { Level::SetRational(index, value); }
    SDKRationalC UserGetRational(LONG index) override { return Level::GetRational(index); }

private:
    SDKDriverBaseC *m_driver;
    const char *m_name;
};
