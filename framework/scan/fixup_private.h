// What only the fix-up layers use: the common tests on passing messages and
// the loop of the rebuilding layers.
#pragma once

#include "fixup_layers.h"
#include "isis.h"

// A scan done, or an error other than a job separator: what a layer has
// prepared but not delivered is thrown away before it passes.
inline bool fix_aborts(SDKMsgC *m)
{
    LONG type = m->GetType();
    if (type == SDK_MSG_SCAN_DONE)
        return true;
    return type == SDK_MSG_ERROR && static_cast<SDKMsgErrorC *>(m)->code != PIX_ERR_BATCHSEP;
}

// A job separator ends the window's data without a window end.
inline bool fix_is_batch_sep(SDKMsgC *m)
{
    return m->GetType() == SDK_MSG_ERROR && static_cast<SDKMsgErrorC *>(m)->code == PIX_ERR_BATCHSEP;
}

// The tag number of a long tag message, 0 for any other message.
inline WORD fix_long_tag(SDKMsgC *m)
{
    return m->GetType() == SDK_MSG_TAG_LONG ? static_cast<SDKMsgTagLongC *>(m)->wTag : WORD(0);
}

inline LONG fix_long_value(SDKMsgC *m) { return static_cast<SDKMsgTagLongC *>(m)->lValue; }

inline void SDKFixOutputC::Flush()
{
    if (m_output && m_pos > 0) {
        m_output->byteCount = m_pos;
        m_ready.PutBuffer(m_output);
    } else {
        delete m_output;
    }
    m_output = nullptr;
    m_pos = 0;
}

inline void SDKFixOutputC::Drop()
{
    m_ready.DeleteAll();
    delete m_output;
    m_output = nullptr;
    m_pos = 0;
}

// ---- the loop of the rebuilding layers ----
// Each layer's file builds its instance (template class SDKFixLayerT<...>).

template <class Layer, class Inner>
SDKMsgC *SDKFixLayerT<Layer, Inner>::GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category)
{
    Layer &layer = static_cast<Layer &>(*this);
    for (;;) {
        if (SDKMsgC *ready = m_out.TakeReady())
            return ready;
        SDKMsgC *m = Inner::GetBuffer(timeout, yield, category);
        if (!m)
            return nullptr;
        switch (m->GetType()) {
        case SDK_MSG_WINDOW_START:
            m_windowStart = true;
            return m;
        case SDK_MSG_TAG_LONG:
            if (m_controlTag != 0 && fix_long_tag(m) == m_controlTag) {
                m_control = fix_long_value(m);
                delete m;
                continue;
            }
            m_format.Watch(m);
            return m;
        case SDK_MSG_DATA:
            if (m_windowStart) {
                m_windowStart = false;
                m_active = layer.Decide();
            }
            if (m_active && !(m = layer.Work(static_cast<SDKMsgDataC *>(m))))
                continue;
            return m_out.AfterReady(m);
        case SDK_MSG_WINDOW_DONE:
            EndData();
            return m_out.AfterReady(m);
        default:
            if (fix_is_batch_sep(m)) { // the window's data ends here
                EndData();
                return m_out.AfterReady(m);
            }
            if (fix_aborts(m)) {
                m_out.Drop();
                layer.Forget();
            }
            return m;
        }
    }
}

template <class Layer, class Inner> void SDKFixLayerT<Layer, Inner>::EndData()
{
    if (!m_active)
        return;
    static_cast<Layer &>(*this).Finish();
    m_out.Flush();
}

template <class Layer, class Inner> void SDKFixLayerT<Layer, Inner>::DiscardPending()
{
    this->Discard(m_out.Ready());
    m_out.Drop();
    m_windowStart = false;
    m_active = false;
    static_cast<Layer &>(*this).Forget();
    Inner::DiscardPending();
}
