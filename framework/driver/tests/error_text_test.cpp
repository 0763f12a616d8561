// Error texts, the error box and the localisation guard.
#include <gtest/gtest.h>

#include "error_text.h"
#include "isisrt_hooks.h"
#include "localize.h"
#include "msgbox.h"
#include "test_driver.h"

#include <string>

namespace {

// Checks how status values become texts and how those texts reach a message box. Every box goes to
// record_box, which stores it in g_boxes instead of showing it, so the tests run without a user.
// The simulated error texts, the translations and the list of boxes are shared by the whole
// process; the fixture therefore resets them before each test.
struct Box {
    HWND owner;
    std::string text;
    std::string caption;
};
std::vector<Box> g_boxes;

int WINAPI record_box(HWND owner, LPCSTR text, LPCSTR caption, UINT)
{
    // The strings are copied, because the caller's buffers need not outlive the call.
    g_boxes.push_back({owner, text, caption});
    return IDOK;
}

class ErrorTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PixTestReset();
        PixLocTestReset();
        g_boxes.clear();
        SDKMessageBoxTestSetHook(record_box);
    }
    // The hook is process-wide and is taken out again, so that later tests of other fixtures do
    // not fill this list.
    void TearDown() override { SDKMessageBoxTestSetHook(nullptr); }
};

TEST_F(ErrorTextTest, StatusWithoutDriver)
{
    char text[SDK_ERROR_TEXT_SIZE] = "untouched";
    // Status 0 is no error: the buffer is not even emptied, so a caller must not print it without
    // looking at the answer.
    EXPECT_EQ(SDKErrorText(nullptr, 0, text), 0);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(SDKErrorText(nullptr, PIX_ERR_TAG_NOT_FOUND, text), PIX_ERR_TAG_NOT_FOUND);
    EXPECT_STREQ(text, "Tag not found (-4502)");
    // Without a driver the status form is reduced to its code.
    EXPECT_EQ(SDKErrorText(nullptr, LONG(0xEE6A0007), text), PIX_ERR_TAG_NOT_FOUND);
    EXPECT_STREQ(text, "Tag not found (-4502)");
}

TEST_F(ErrorTextTest, DriverAddsItsOwnTextOfTheErrorId)
{
    TestDriver driver;
    // The driver's own text is looked up under 0xFF800000 with the id in the low word. Id 3 finds
    // this entry; id 4 below finds none, and the brackets are left out altogether.
    PixTestSetErrorText(LONG(0xFF800003), "Lamp failure");
    char text[SDK_ERROR_TEXT_SIZE];
    EXPECT_EQ(SDKErrorText(&driver, LONG(0xEE6A0003), text), PIX_ERR_TAG_NOT_FOUND);
    EXPECT_STREQ(text, "Tag not found [Lamp failure] (-4502)");
    EXPECT_EQ(SDKErrorText(&driver, LONG(0xEE6A0004), text), PIX_ERR_TAG_NOT_FOUND);
    EXPECT_STREQ(text, "Tag not found (-4502)");
}

TEST_F(ErrorTextTest, TextIsCutToTheBuffer)
{
    std::string longText(400, 'x');
    PixTestSetErrorText(PIX_ERR_SOFTWARE, longText.c_str());
    char text[SDK_ERROR_TEXT_SIZE];
    memset(text, 'z', sizeof text);
    SDKErrorText(nullptr, PIX_ERR_SOFTWARE, text);
    EXPECT_EQ(strlen(text), 131u + 8u); // 131 characters of the run time's text, " (-4433)"
    char small[8];
    // The size counts the terminator, so 8 bytes hold 7 characters.
    SDKErrorText(nullptr, PIX_ERR_SOFTWARE, small, sizeof small);
    EXPECT_EQ(strlen(small), 7u);
}

TEST_F(ErrorTextTest, ErrorBoxShowsTheLocalisedText)
{
    TestDriver driver;
    PixLocTestSetTranslation("RIZEZ Error", "Fehler");
    // A positive value is not an error: the answer is 0 and no box appears.
    EXPECT_EQ(SDKReportError(&driver, 5), 0);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(SDKReportError(&driver, PIX_ERR_CANCEL), PIX_ERR_CANCEL);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Operation cancelled (-4526)");
    EXPECT_EQ(g_boxes[0].caption, "Fehler");
    EXPECT_EQ(g_boxes[0].owner, nullptr);
    // The texts were looked up inside the driver's language context.
    char context[MAX_PATH];
    // Two selections were recorded: the driver's context on the way in and the empty one on the
    // way out.
    ASSERT_EQ(PixLocTestContexts(0, context, sizeof context), 2);
    EXPECT_STREQ(context, driver.m_locContext);
    PixLocTestContexts(1, context, sizeof context);
    EXPECT_STREQ(context, "");
}

TEST_F(ErrorTextTest, NestedGuardsSelectTheContextOnce)
{
    TestDriver driver;
    {
        // Only the outermost guard switches the context, and a guard without a driver does
        // nothing. So three guards record one selection, and leaving the block adds the second.
        SDKLocGuardC outer(&driver);
        SDKLocGuardC inner(&driver);
        SDKLocGuardC none(nullptr);
        EXPECT_EQ(PixLocTestContexts(0, nullptr, 0), 1);
    }
    EXPECT_EQ(PixLocTestContexts(0, nullptr, 0), 2);
    EXPECT_EQ(driver.m_locGuardCount, 0);
}

TEST_F(ErrorTextTest, ContextIsTheUpperCaseModuleBaseName)
{
    TestDriver driver;
    EXPECT_STREQ(driver.m_locContext, "FRAMEWORK_DRIVER_TESTS");
}

TEST_F(ErrorTextTest, LocaliseFallsBackToEnglish)
{
    EXPECT_EQ(SDKLocalize("Front"), "Front");
    PixLocTestSetTranslation("Front", "Vorderseite");
    EXPECT_EQ(SDKLocalize("Front"), "Vorderseite");
    char small[5];
    SDKLocalize("Front", small, sizeof small);
    EXPECT_STREQ(small, "Vord");
    // Each of the three SDKLocalize calls asks the run time once; neither the first miss nor the
    // later hit is remembered.
    EXPECT_EQ(PixLocTestLookups(), 3);
}

// The run time's built-in entry for a label with a model word.
TEST_F(ErrorTextTest, ModelWordLabelsLoseTheirEnding)
{
    // The ~ and the word behind it are dropped when no translation exists.
    EXPECT_EQ(SDKLocalize("M&ore...~DE550"), "M&ore...");
    EXPECT_EQ(SDKLocalize("&Mode :~DE550"), "&Mode :");
    EXPECT_EQ(SDKLocalize("A ~ B"), "A ~ B") << "a blank after the ~: no model word";
    // A translation is stored under the full label, model word included, and comes before the
    // plain cutting of the ending.
    PixLocTestSetTranslation("&Mode :~DE550", "&Modus :");
    EXPECT_EQ(SDKLocalize("&Mode :~DE550"), "&Modus :");
}

} // namespace
