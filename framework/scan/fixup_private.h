// What only the fix-up layers use: the common tests on passing messages.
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

// Hands out the ready queue's head before the message itself, so that the
// order stays; the message is returned at once when nothing is ready.
inline SDKMsgC *fix_after_ready(SDKQueueC &ready, SDKMsgC *m)
{
    if (ready.IsEmpty())
        return m;
    ready.PutBuffer(m);
    return ready.TakeHead();
}

// A new announcing tag message in the ready queue.
inline void fix_announce(SDKQueueC &ready, WORD tag, LONG value) { ready.PutBuffer(new SDKMsgTagLongC(tag, value)); }

// Hands the output message in the making to the ready queue when it holds
// bytes, else frees it; either way the layer has none afterwards.
inline void fix_flush_output(SDKQueueC &ready, SDKMsgDataC *&output, LONG &outPos)
{
    if (output && outPos > 0) {
        output->byteCount = outPos;
        ready.PutBuffer(output);
    } else {
        delete output;
    }
    output = nullptr;
    outPos = 0;
}
