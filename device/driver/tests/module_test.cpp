// The built module as an ISIS application loads it.
#include <gtest/gtest.h>
#include <windows.h>

#include "isis.h"

namespace {

struct Module {
    HMODULE handle = LoadLibraryA("DE550.pxn");
    ~Module()
    {
        if (handle)
            FreeLibrary(handle);
    }
};

TEST(Module, ExportsPixMainByName)
{
    Module m;
    ASSERT_NE(m.handle, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(m.handle, "PixMain"), nullptr);
    EXPECT_EQ(GetProcAddress(m.handle, "_PixMain@16"), nullptr);
    EXPECT_EQ(GetProcAddress(m.handle, "PixMain@16"), nullptr);
}

TEST(Module, CreatesAndEndsADriver)
{
    Module m;
    ASSERT_NE(m.handle, nullptr);
    auto pixMain = reinterpret_cast<PIXMAINPROC>(GetProcAddress(m.handle, "PixMain"));
    ASSERT_NE(pixMain, nullptr);
    DWORD record[4] = {0, 0x22222222, 0, 0x44444444};
    ASSERT_EQ(pixMain(nullptr, PIX_DRV_NDRIVER, 0, LONG(reinterpret_cast<INT_PTR>(record))), 0);
    auto *block = reinterpret_cast<PIXHANDLEBLOCK *>(record[2]);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, 540);
    EXPECT_NE(block->driver, nullptr);
    EXPECT_EQ(pixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
}

} // namespace
