// The window-text parser and the number readers of the control base.
#include <gtest/gtest.h>

#include "sdk_control.h"

#include <string>

namespace {

// Update() does nothing here, so the fields a test reads are just what ParseText() stored.
class ParsedControl : public SDKControlC {
public:
    void Update() override {}
};

TEST(ControlText, ParsesEveryField)
{
    // A filter that the text leaves out reads -1, and a missing mask reads 0. The mask is
    // hexadecimal after "0x" as after "X". Too many digits stop at the largest LONG. Only the
    // first comma after the tag splits: "a,b,c" gives "a" and "b,c".
    const struct {
        const char *text;
        LONG filter1;
        const char *tag;
        LONG filter2;
        DWORD mask;
        const char *first;
        const char *second;
    } rows[] = {
        {"%600%XResolution%100|0x0F,1,Label", 600, "XResolution", 100, 0xF, "1", "Label"},
        {"PageSizeUI", -1, "PageSizeUI", -1, 0, "", ""},
        {"DadDeskewUI,1,Deske&w", -1, "DadDeskewUI", -1, 0, "1", "Deske&w"},
        {"Tag,a,b,c", -1, "Tag", -1, 0, "a", "b,c"},
        {"Bits|X3f", -1, "Bits", -1, 0x3F, "", ""},
        {"%99999999999999%Big", 0x7FFFFFFF, "Big", -1, 0, "", ""},
        {"Name%-5", -1, "Name", -5, 0, "", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        ParsedControl c;
        // ParseText() takes a writable buffer, so each row's literal is copied first.
        std::string text = r.text;
        c.ParseText(&text[0]);
        EXPECT_EQ(c.m_filter1, r.filter1);
        EXPECT_EQ(c.m_tagName, r.tag);
        EXPECT_EQ(c.m_filter2, r.filter2);
        EXPECT_EQ(c.m_mask, r.mask);
        EXPECT_EQ(c.m_firstText, r.first);
        EXPECT_EQ(c.m_secondText, r.second);
    }
}

TEST(ControlText, NextFieldFindsTheOptions)
{
    ParsedControl c;
    const char *text = "XPositionInch,1,x<limit:6<updown";
    // Passes two commas, then stops at the next '<'. The search below starts one character further
    // on, past the '<' already found.
    const char *option = c.NextField(text, 2, ',');
    ASSERT_NE(option, nullptr);
    EXPECT_STREQ(option, "<limit:6<updown");
    EXPECT_STREQ(c.NextField(option + 1, 0, ','), "<updown");
    EXPECT_EQ(c.NextField("", 2, ','), nullptr);
    EXPECT_EQ(c.NextField("Plain", 2, ','), nullptr);
}

} // namespace
