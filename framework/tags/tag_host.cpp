/*
 * Hands out rotating per-thread text buffers and switches a driver's bulk-loading flag for a
 * scope.
 */
#include "tag_host.h"

char *SDKTagHostC::GetTempBuffer()
{
    constexpr unsigned kBuffers = 4;
    thread_local char buffers[kBuffers][SDK_TEMP_BUFFER_SIZE];
    thread_local unsigned next = 0;
    // The counter may wrap: 4 divides 2^32, so the rotation continues unbroken.
    return buffers[next++ % kBuffers];
}

SDKBulkLoadingScopeC::SDKBulkLoadingScopeC(SDKTagHostC *driver) : m_driver(driver)
{
    if (m_driver)
        m_old = m_driver->m_bulkLoading.exchange(true);
}

SDKBulkLoadingScopeC::~SDKBulkLoadingScopeC()
{
    if (m_driver)
        m_driver->m_bulkLoading = m_old;
}
