// The inner fix-up layers: window hold, the thresholding layer's control
// tags, and the order of colour-plane messages.

#include "fixup_private.h"

#include "trace.h"

#include <cstdlib>

// Passes scan messages from the innermost queue out to the consumer, each GetBuffer pulling from
// the layer inside it and keeping back what may not go out yet. Window starts wait with their tags
// in m_hold, and messages of planes 1 to 3 wait in a ring until red, green and blue can leave
// together. A null from inside ends the call but leaves held messages in place, so the next call
// resumes there. Held messages belong to their layer until they are handed out.
bool SDKIsAddressTag(WORD tag) { return tag == SDK_TAG_THRESHOLDER || tag == ISIS_TAG_FILTER_CHAIN_OBJECT; }

// ---- layer 7: window hold ----

// A window's start and tags wait here until its first data, its end or the
// scan's end; a window that fails before its first data vanishes behind
// its error.
SDKMsgC *SDKWindowQueueC::GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category)
{
    for (;;) {
        // Once m_holding clears, the held messages drain before the inner queue is read again,
        // which keeps start, tags and data in order.
        if (!m_holding)
            if (SDKMsgC *held = m_hold.TakeHead())
                return held;
        SDKMsgC *m = SDKScanAheadQueueC::GetBuffer(timeout, yield, category);
        if (!m)
            return nullptr;
        LONG type = m->GetType();
        if (!m_holding) {
            if (type != SDK_MSG_WINDOW_START)
                return m;
            m_hold.PutBuffer(m);
            m_holding = true;
            continue;
        }
        switch (type) {
        case SDK_MSG_DATA:
        case SDK_MSG_WINDOW_DONE:
        case SDK_MSG_SCAN_DONE:
            m_hold.PutBuffer(m);
            m_holding = false;
            break;
        case SDK_MSG_ERROR:
            // A batch separator comes as an error but ends the hold as data does: it queues behind
            // the window's start and tags instead of deleting them.
            if (fix_is_batch_sep(m)) {
                m_hold.PutBuffer(m);
                m_holding = false;
                break;
            }
            // No window end can be among these, since an end clears m_holding at once, so nothing
            // here needs counting through Discard.
            m_hold.DeleteAll();
            m_holding = false;
            return m;
        default:
            m_hold.PutBuffer(m);
            break;
        }
    }
}

void SDKWindowQueueC::Discard(SDKMsgC *m)
{
    if (!m)
        return;
    if (m->GetType() == SDK_MSG_WINDOW_DONE) {
        FinishedWindow();
        ++m_discardedEnds;
    }
    delete m;
}

void SDKWindowQueueC::Discard(SDKQueueC &queue)
{
    while (SDKMsgC *m = queue.TakeHead())
        Discard(m);
}

void SDKWindowQueueC::DiscardPending()
{
    Discard(m_hold);
    // Left set, the flag would make the next GetBuffer hold back messages that follow no window
    // start.
    m_holding = false;
}

// ---- layer 6: the puts (the thresholding itself is in fixup_thresh.cpp) ----

void SDKThreshQueueC::PutBuffer(SDKMsgC *m)
{
    if (!m)
        return;
    // The trace reads the message before it is queued, because the consumer's thread may take and
    // delete it afterwards.
    if (SDKTraceEnabled(SDK_TRACE_ISIS_MSG)) {
        SDKPrintfCat(SDK_TRACE_ISIS_MSG, "%s got %s", "ScanQueue", SDKMsgTypeText(m->GetType()));
        if (m->GetType() == SDK_MSG_TAG_LONG)
            SDKPrintfCat(SDK_TRACE_ISIS_MSG, "%s set tag %d to %ld", "ScanQueue", fix_long_tag(m), fix_long_value(m));
        else if (m->GetType() == SDK_MSG_ERROR)
            SDKPrintfCat(SDK_TRACE_ISIS_MSG, "%s got error %ld", "ScanQueue", static_cast<SDKMsgErrorC *>(m)->code);
    }
    SDKScanAheadQueueC::PutBuffer(m);
}

void SDKThreshQueueC::PutFromOutside(SDKMsgC *m)
{
    if (!m)
        return;
    LONG type = m->GetType();
    // The type is tested first because the cast to SDKMsgTagC below holds for tag messages alone.
    bool tag = type == SDK_MSG_TAG_LONG || type == SDK_MSG_TAG_RAT || type == SDK_MSG_TAG_ASCII;
    if (tag && SDKIsAddressTag(static_cast<SDKMsgTagC *>(m)->wTag)) {
        SDKPrintfCat(SDK_TRACE_SCAN_THRD, "ScanQueue dropped private tag %d from outside the driver",
                     static_cast<SDKMsgTagC *>(m)->wTag);
        delete m;
        return;
    }
    PutBuffer(m);
}

// ---- layer 5: colour order ----

SDKRGBOrderQueueC::~SDKRGBOrderQueueC()
{
    RingEmpty();
    delete m_heldEnd;
}

// While a window end is held, the deferred planes come out first (their
// plane made positive), then the window end.
SDKMsgC *SDKRGBOrderQueueC::NextInput(LONG timeout, SDKYieldProcP yield, LONG category)
{
    if (!m_heldEnd)
        return SDKThreshQueueC::GetBuffer(timeout, yield, category);
    if (SDKMsgC *m = m_deferred.TakeHead()) {
        auto *data = static_cast<SDKMsgDataC *>(m);
        // Plane -2 becomes 2, so GetBuffer now puts it in the ring instead of deferring it again.
        data->plane = labs(data->plane);
        return m;
    }
    SDKMsgC *end = m_heldEnd;
    m_heldEnd = nullptr;
    return end;
}

SDKMsgC *SDKRGBOrderQueueC::GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category)
{
    for (;;) {
        if (SDKMsgC *ready = m_ready.TakeHead())
            return ready;
        SDKMsgC *m = NextInput(timeout, yield, category);
        if (!m)
            return nullptr;
        switch (m->GetType()) {
        case SDK_MSG_WINDOW_START:
            m_noDataYet = true;
            RingEmpty();
            return m;
        case SDK_MSG_WINDOW_DONE:
            // Rows still lacking a colour are deleted here: red and green without blue never go
            // out.
            RingEmpty();
            // Negative planes outlive their own window, whose data cleared m_noDataYet. If one
            // window brings -1, -2, -3 and the next ends without data, that second end is held
            // while they go out as 1, 2, 3. The cleared flag then lets the end through when it
            // comes round again.
            if (m_noDataYet && !m_deferred.IsEmpty()) {
                m_noDataYet = false;
                m_heldEnd = m;
                continue;
            }
            m_noDataYet = false;
            return m;
        case SDK_MSG_DATA: {
            m_noDataYet = false;
            auto *data = static_cast<SDKMsgDataC *>(m);
            if (data->plane < 0) {
                m_deferred.PutBuffer(m);
                continue;
            }
            if (data->plane < 1 || data->plane > 3)
                return m;
            RingPut(data);
            continue;
        }
        default:
            if (fix_aborts(m)) {
                m_ready.DeleteAll();
                m_deferred.DeleteAll();
                delete m_heldEnd;
                m_heldEnd = nullptr;
                RingEmpty();
            }
            return m;
        }
    }
}

// Rows of red, green and blue: a plane's message goes into the first row
// that has none of that plane; a complete head row goes out in RGB order.
void SDKRGBOrderQueueC::RingPut(SDKMsgDataC *data)
{
    const LONG p = data->plane - 1;
    LONG capacity = LONG(m_anRGBMsgs.size());
    // The ring starts empty and grows from 0 to 8, 24, then 56 rows, so the remainders below never
    // divide by zero.
    if (m_pending[p] >= capacity) {
        std::vector<std::array<SDKMsgDataC *, 3>> grown(size_t(capacity) * 2 + 8, {nullptr, nullptr, nullptr});
        // Rows are copied from the head on, so a wrapped ring lies straight in the larger one and
        // m_head can restart at 0.
        for (LONG i = 0; i < capacity; ++i)
            grown[size_t(i)] = m_anRGBMsgs[size_t((m_head + i) % capacity)];
        m_anRGBMsgs.swap(grown);
        m_head = 0;
        capacity = LONG(m_anRGBMsgs.size());
    }
    // Each plane fills rows without gaps from the head, so its count gives its next row: head 6, 3
    // pending and capacity 8 give row 1.
    m_anRGBMsgs[size_t((m_head + m_pending[p]) % capacity)][size_t(p)] = data;
    ++m_pending[p];
    // One complete row at most can arise per call, as some plane had none pending before it.
    if (m_pending[0] == 0 || m_pending[1] == 0 || m_pending[2] == 0)
        return;
    auto &row = m_anRGBMsgs[size_t(m_head)];
    for (LONG j = 0; j < 3; ++j) {
        m_ready.PutBuffer(row[size_t(j)]);
        // m_ready owns the message now; a pointer left here would be deleted again by RingEmpty.
        row[size_t(j)] = nullptr;
        --m_pending[j];
    }
    m_head = (m_head + 1) % capacity;
}

void SDKRGBOrderQueueC::RingEmpty()
{
    for (size_t i = 0; i < m_anRGBMsgs.size(); ++i) {
        for (size_t j = 0; j < 3; ++j) {
            SDKMsgDataC *&slot = m_anRGBMsgs[i][j];
            if (!slot)
                continue;
            SDKPrintfCat(SDK_TRACE_SCAN_APP, "cleaning up m_anRGBMsgs[%u][j=%u]=0x%x", unsigned(i), unsigned(j),
                         unsigned(reinterpret_cast<UINT_PTR>(slot)));
            delete slot;
            slot = nullptr;
        }
    }
    std::vector<std::array<SDKMsgDataC *, 3>>().swap(m_anRGBMsgs);
    m_head = 0;
    m_pending[0] = m_pending[1] = m_pending[2] = 0;
}

void SDKRGBOrderQueueC::DiscardPending()
{
    Discard(m_ready);
    m_deferred.DeleteAll();
    // The held end goes through Discard so that it is counted, while the deferred queue holds data
    // messages alone and can simply be deleted.
    Discard(m_heldEnd);
    m_heldEnd = nullptr;
    RingEmpty();
    m_noDataYet = false;
    SDKThreshQueueC::DiscardPending();
}
