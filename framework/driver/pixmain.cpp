// PixMain: the ISIS entry of the driver. It makes the driver handle block and
// the driver object on the create-driver message, hands every other message
// to the driver's message slot and tears both down on the end-driver message.

#include "pixmain.h"

#include "driver_base.h"
#include "driver_life.h"
#include "driver_factory.h"
#include "localize.h"
#include "lock.h"
#include "msgbox.h"
#include "raise.h"
#include "trace.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr UINT kHandleBlockFlags = 0x2042; // moveable, zero-initialised, shareable
constexpr WORD kHandleBlockSize = sizeof(PIXHANDLEBLOCK);

// Operator new reports failure by throwing; the handler first tells the user.
void out_of_memory_handler()
{
    SDKOutOfMemory(0);
    throw std::bad_alloc();
}

// ---- the handle blocks of live drivers, guarded by blocks_lock() ----
// The list is made with the first driver and goes with the last.
// A handle is read only while its block is listed: a message that comes as
// the end frees its block finds it unlisted, never freed memory.
std::vector<PIXHANDLEBLOCK *> *g_blocks = nullptr;

SDKCriticalSectionC &blocks_lock()
{
    static SDKCriticalSectionC lock;
    return lock;
}

bool blocks_find(PIXHANDLEBLOCK *block, bool remove)
{
    if (!g_blocks || !block)
        return false;
    auto at = std::find(g_blocks->begin(), g_blocks->end(), block);
    if (at == g_blocks->end())
        return false;
    if (remove) {
        g_blocks->erase(at);
        if (g_blocks->empty()) { // nothing of it stays once the last driver ended
            delete g_blocks;
            g_blocks = nullptr;
        }
    }
    return true;
}

bool blocks_add(PIXHANDLEBLOCK *block)
{
    SDKLockGuardC lock(blocks_lock());
    try {
        if (!g_blocks)
            g_blocks = new std::vector<PIXHANDLEBLOCK *>;
        g_blocks->push_back(block);
    } catch (...) {
        return false;
    }
    return true;
}

// The driver of a listed block, held in the same step as it is read, so
// that an end cannot come between; an empty hold when the block is gone or
// its driver's end has begun.
SDKDriverHoldC hold_driver(LPVOID handle)
{
    PIXHANDLEBLOCK *block = static_cast<PIXHANDLEBLOCK *>(handle);
    SDKLockGuardC lock(blocks_lock());
    if (!blocks_find(block, false))
        return SDKDriverHoldC();
    return SDKDriverHoldC::IfAlive(static_cast<SDKDriverBaseC *>(block->driver));
}

// The end's first step: the block leaves the list and its driver's end
// begins, one step for every message. Answers the driver, or null when
// the block is not listed (ended before, or never made).
SDKDriverBaseC *unlist_block(PIXHANDLEBLOCK *block)
{
    SDKLockGuardC lock(blocks_lock());
    if (!blocks_find(block, true))
        return nullptr;
    SDKPrintf("beginning of edriver, count = %d", int(GlobalFlags(block->memory) & GMEM_LOCKCOUNT));
    auto *driver = static_cast<SDKDriverBaseC *>(block->driver);
    if (driver)
        driver->m_life.BeginEnd();
    return driver;
}

LONG new_driver(LONG lParam1, LONG lParam2)
{
    DWORD *record = reinterpret_cast<DWORD *>(lParam2);
    if (!record)
        return PIX_ERR_BAD_PARAMETER;
    std::set_new_handler(out_of_memory_handler);

    HGLOBAL memory = GlobalAlloc(kHandleBlockFlags, kHandleBlockSize);
    if (!memory)
        return PIX_ERR_OUT_OF_MEMORY;
    PIXHANDLEBLOCK *block = static_cast<PIXHANDLEBLOCK *>(GlobalLock(memory));
    if (!block) {
        GlobalFree(memory);
        return PIX_ERR_OUT_OF_MEMORY;
    }
    memset(block, 0, kHandleBlockSize);
    block->size = kHandleBlockSize;
    block->entry = reinterpret_cast<LPVOID>(record[0]);
    block->value1 = record[1];
    block->value2 = record[3];
    block->handle = block;
    record[2] = DWORD(reinterpret_cast<UINT_PTR>(block));

    // A status the factory raises (a missing library, say) is the answer;
    // any other failure to make the driver is out of memory.
    SDKDriverBaseC *driver = nullptr;
    LONG failure = PIX_ERR_OUT_OF_MEMORY;
    try {
        driver = SDKCreateDriver();
    } catch (LONG status) {
        failure = status;
    } catch (...) {
        driver = nullptr;
    }
    if (!driver) {
        GlobalUnlock(memory);
        GlobalFree(memory);
        return failure;
    }
    block->driver = SDKDriverHoldC(driver).Detach(); // the block's hold, until the end-driver message
    block->memory = memory;
    driver->m_handleBlock = block;
    if (!blocks_add(block)) {
        SDKDriverHoldC::Adopt(static_cast<SDKDriverBaseC *>(block->driver)).Reset();
        GlobalUnlock(memory);
        GlobalFree(memory);
        return PIX_ERR_OUT_OF_MEMORY;
    }
    return driver->HandleMessage(block, PIX_DRV_NDRIVER, lParam1, lParam2);
}

LONG end_driver(LPVOID handle, LONG lParam1, LONG lParam2)
{
    PIXHANDLEBLOCK *block = static_cast<PIXHANDLEBLOCK *>(handle);
    if (!block)
        return 0;
    SDKDriverBaseC *driver = unlist_block(block);
    if (!driver) {
        SDKPrintf("edriver for a handle that holds no driver: nothing to end");
        return 0;
    }
    {
        // The block's hold, let go last: the driver goes now, or with the
        // last of its holders when the end was left to them (driver_life.h);
        // the block goes now either way.
        SDKDriverHoldC blockHold = SDKDriverHoldC::Adopt(driver);
        try {
            driver->HandleMessage(block, PIX_DRV_EDRIVER, lParam1, lParam2);
        } catch (...) {
            // The end's own failure is not the caller's: the driver goes anyway.
        }
        driver->m_handleBlock = nullptr;
    }
    HGLOBAL memory = block->memory;
    if (memory) {
        GlobalUnlock(memory);
        GlobalFree(memory);
    }
    return 0;
}

LONG dispatch(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    switch (message) {
    case PIX_DRV_NDRIVER:
        return new_driver(lParam1, lParam2);
    case PIX_DRV_EDRIVER:
        return end_driver(handle, lParam1, lParam2);
    default:
        break;
    }
    // The message holds the driver while it runs: an end-driver message that
    // comes meanwhile (from another thread, or from inside it: an
    // application's callback) leaves the rest of the end to this hold. The
    // block may be gone by then. A message after the end began is answered
    // as for a block without a driver.
    SDKDriverHoldC hold = hold_driver(handle);
    if (!hold)
        return 0;
    return hold.Get()->HandleMessage(handle, message, lParam1, lParam2);
}

} // namespace

extern "C" LONG WINAPI PixMain(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    return SDKGuard([&] { return dispatch(handle, message & 0xFFFF, lParam1, lParam2); });
}

const char *SDKGetVersionString() { return "Zadodedudev Version DEBUG 1.0.10211.6001"; }

int SDKOutOfMemory(size_t)
{
    SDKMessageBox(nullptr, SDKLocalize("Out of memory").c_str(), SDKLocalize("Scanner").c_str(),
                  MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    return 0;
}
