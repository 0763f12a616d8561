#include "tag_host.h"

char *SDKTagHostC::GetTempBuffer()
{
    constexpr unsigned kBuffers = 4;
    static char buffers[kBuffers][SDK_TEMP_BUFFER_SIZE];
    static std::atomic<unsigned> next{0};
    return buffers[next++ % kBuffers];
}

SDKBulkLoadingScopeC::SDKBulkLoadingScopeC(SDKTagHostC *driver) : driver_(driver)
{
    if (driver_)
        old_ = driver_->m_bulkLoading.exchange(true);
}

SDKBulkLoadingScopeC::~SDKBulkLoadingScopeC()
{
    if (driver_)
        driver_->m_bulkLoading = old_;
}
