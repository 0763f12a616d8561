/*
 * Stands in front of a unit driver and, while the m_holds callback answers Holding, queues changes
 * to tags instead of sending them. DrvSend decides for each call: Held queues a change and notes
 * its effect in an overlay, and ReadHeld answers from that overlay so that a caller reads back
 * what it set. Once the callback answers Passing, SendHeld replays the queue in order before the
 * new call goes through. The queue, the overlay, the saved overlays and the sent flag are guarded
 * by m_lock, which is released before any call to the unit.
 */
#include "held_unit.h"

#include <cstring>
#include <utility>

#include "driver_log.h"
#include "isis.h"
#include "isis_tags.h"

namespace {

LONG address(const void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }
template <class T> T *pointer(LONG value) { return reinterpret_cast<T *>(static_cast<INT_PTR>(value)); }

// 0x00020101 is tag 0x0101, index 2. In PIX_TAG_GET_ASCII the high half is the size of the
// caller's buffer instead.
WORD tag_of(LONG lParam1) { return LOWORD(DWORD(lParam1)); }
WORD index_of(LONG lParam1) { return HIWORD(DWORD(lParam1)); }

// The get of a value and the get of its default.
WORD default_get(WORD message)
{
    switch (message) {
    case PIX_TAG_GET_LONG:
        return PIX_TAG_GET_LONG_DEF;
    case PIX_TAG_GET_RATIONAL:
        return PIX_TAG_GET_RATIONAL_DEF;
    default:
        return PIX_TAG_GET_ASCII_DEF;
    }
}

// The set that stores what a get of `message` reads.
WORD set_of(WORD get)
{
    switch (get) {
    case PIX_TAG_GET_LONG:
        return PIX_TAG_SET_LONG;
    case PIX_TAG_GET_RATIONAL:
        return PIX_TAG_SET_RATIONAL;
    default:
        return PIX_TAG_SET_ASCII;
    }
}

} // namespace

DadHeldUnitC *DadHeldUnitC::Wrap(IUnitDriver *unit, HoldsP holds)
{
    // The other methods use m_unit without a test, so a null unit gets no wrapper.
    if (!unit)
        return nullptr;
    return new DadHeldUnitC(unit, std::move(holds));
}

DadHeldUnitC::DadHeldUnitC(IUnitDriver *unit, HoldsP holds) : m_unit(unit), m_holds(std::move(holds)) {}

HRESULT DadHeldUnitC::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IUnitDriver)) {
        *out = static_cast<IUnitDriver *>(this);
        AddRef();
        return S_OK;
    }
    // An interface the unit hands out itself bypasses this object, so calls through it are not
    // held.
    return m_unit->QueryInterface(iid, out);
}

ULONG DadHeldUnitC::AddRef() { return ++m_refs; }

ULONG DadHeldUnitC::Release()
{
    // The count is copied because no member may be read after the delete.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

LONG DadHeldUnitC::GetRevision(DOV_REVISION *record) { return m_unit->GetRevision(record); }

LONG DadHeldUnitC::DrvSend(WORD message, LONG lParam1, LONG lParam2)
{
    // Without a callback every call passes. The queue goes out before the new call, or an older
    // held value would overwrite a newer one.
    switch (m_holds ? m_holds() : Passing) {
    case Holding:
        return Held(message, lParam1, lParam2);
    case Passing:
        SendHeld();
        break;
    default: // the run's own calls
        break;
    }
    return m_unit->DrvSend(message, lParam1, lParam2);
}

bool DadHeldUnitC::IsIndexTag(WORD tag) { return tag == ISIS_TAG_WINDOW || tag == ISIS_TAG_SUB_WINDOW; }

// The unit's Window; 0 (both sides) when it has none.
LONG DadHeldUnitC::UnitWindow()
{
    LONG window = 0;
    if (m_unit->DrvSend(PIX_TAG_GET_LONG, ISIS_TAG_WINDOW, address(&window)) != 0)
        return 0;
    return window;
}

LONG DadHeldUnitC::Held(WORD message, LONG lParam1, LONG lParam2)
{
    const WORD tag = tag_of(lParam1);
    switch (message) {
    case PIX_TAG_GET_LONG:
    case PIX_TAG_GET_RATIONAL:
    case PIX_TAG_GET_ASCII:
        return ReadHeld(message, lParam1, lParam2);
    case PIX_TAG_SET_LONG:
    case PIX_TAG_SET_RATIONAL:
    case PIX_TAG_SET_ASCII:
        // Later calls depend on the window selected, so these tags go to the unit at once; each
        // kept call records the window it was made for.
        if (IsIndexTag(tag))
            break;
        if (message != PIX_TAG_SET_LONG && !lParam2)
            return PIX_ERR_BAD_PARAMETER;
        [[fallthrough]];
    case PIX_TAG_SET_LENGTH:
    case PIX_TAG_SET_DEFAULT:
    case PIX_TAG_SAVE_VALUE:
    case PIX_TAG_RESTORE_VALUE:
    case PIX_TAG_FLUSH_VALUE: {
        // UnitWindow calls the unit, so it runs before the lock is taken. The pair and the text
        // are copied because the caller's memory may be gone by the replay.
        Kept kept{message, lParam1, UnitWindow(), lParam2, {0, 1}, {}};
        if (message == PIX_TAG_SET_RATIONAL) {
            kept.pair[0] = pointer<const LONG>(lParam2)[0];
            kept.pair[1] = pointer<const LONG>(lParam2)[1];
        } else if (message == PIX_TAG_SET_ASCII) {
            kept.text = pointer<const char>(lParam2);
        }
        SDKLockGuardC guard(m_lock);
        m_kept.push_back(kept);
        // Tag 0 stands for all tags.
        auto of_tag = [tag](const std::pair<const Key, Kept> &e) { return tag == 0 || std::get<0>(e.first) == tag; };
        auto erase_tag = [&](Overlay &o) {
            for (auto it = o.values.begin(); it != o.values.end();)
                it = of_tag(*it) ? o.values.erase(it) : std::next(it);
        };
        switch (message) {
        case PIX_TAG_SET_LONG:
        case PIX_TAG_SET_RATIONAL:
        case PIX_TAG_SET_ASCII:
            m_overlay.values[Key(tag, message == PIX_TAG_SET_ASCII ? 0 : index_of(lParam1), kept.window)] = kept;
            break;
        case PIX_TAG_SET_DEFAULT:
            // Values set earlier no longer count after a default. One set later does, since
            // ReadHeld looks at values first: set 5, default, set 7 reads 7.
            erase_tag(m_overlay);
            if (tag == 0)
                m_overlay.defaulted.clear();
            m_overlay.defaulted.insert(tag);
            break;
        case PIX_TAG_SAVE_VALUE:
            m_saved.push_back({tag, m_overlay});
            break;
        case PIX_TAG_RESTORE_VALUE:
        case PIX_TAG_FLUSH_VALUE:
            // Only the newest save can match, and only for the same tag. A flush drops the copy
            // and leaves the present values.
            if (!m_saved.empty() && m_saved.back().tag == tag) {
                if (message == PIX_TAG_RESTORE_VALUE) {
                    Overlay &was = m_saved.back().overlay;
                    erase_tag(m_overlay);
                    for (const auto &e : was.values)
                        if (of_tag(e))
                            m_overlay.values.insert(e);
                    if (tag == 0)
                        m_overlay.defaulted = was.defaulted;
                }
                m_saved.pop_back();
            } else if (message == PIX_TAG_RESTORE_VALUE) {
                // A copy the unit saved before the run: its own values are
                // read again.
                erase_tag(m_overlay);
                if (tag == 0)
                    m_overlay.defaulted.clear();
                else
                    m_overlay.defaulted.erase(tag);
            }
            break;
        default:
            break;
        }
        // The caller gets success before the unit has seen the call; a refusal shows up only in
        // the log of the replay.
        return 0;
    }
    default:
        break;
    }
    return m_unit->DrvSend(message, lParam1, lParam2);
}

// A value set while holding answers as it was set, on its window or on
// both sides (0); a default set meanwhile answers the unit's default.
LONG DadHeldUnitC::ReadHeld(WORD message, LONG lParam1, LONG lParam2)
{
    const WORD tag = tag_of(lParam1);
    if (IsIndexTag(tag) || !lParam2)
        return m_unit->DrvSend(message, lParam1, lParam2);
    const WORD index = message == PIX_TAG_GET_ASCII ? 0 : index_of(lParam1);
    const LONG window = UnitWindow();
    bool defaulted = false;
    Kept found{};
    bool hit = false;
    {
        SDKLockGuardC guard(m_lock);
        if (!m_overlay.values.empty()) {
            // The unit's own window comes before 0: with Window 1, a value set on 0 is found on
            // the second pass. A value set as another type is no hit.
            for (LONG w : {window, 0L}) {
                auto it = m_overlay.values.find(Key(tag, index, w));
                if (it != m_overlay.values.end() && it->second.message == set_of(message)) {
                    found = it->second;
                    hit = true;
                    break;
                }
            }
        }
        defaulted = m_overlay.defaulted.count(tag) || m_overlay.defaulted.count(0);
    }
    if (!hit) {
        if (defaulted)
            return m_unit->DrvSend(default_get(message), lParam1, lParam2);
        return m_unit->DrvSend(message, lParam1, lParam2);
    }
    switch (message) {
    case PIX_TAG_GET_LONG:
        *pointer<LONG>(lParam2) = found.value;
        break;
    case PIX_TAG_GET_RATIONAL:
        pointer<LONG>(lParam2)[0] = found.pair[0];
        pointer<LONG>(lParam2)[1] = found.pair[1];
        break;
    default: {
        const size_t room = index_of(lParam1);
        char *out = pointer<char>(lParam2);
        // With room 4, "Letter" is answered as "Let" and the closing zero; with room 0 nothing is
        // written.
        if (room > 0) {
            strncpy(out, found.text.c_str(), room - 1);
            out[room - 1] = 0;
        }
        break;
    }
    }
    return 0;
}

bool DadHeldUnitC::TakeSent()
{
    // Sending first lets the answer include calls still queued; the exchange reports them once.
    SendHeld();
    SDKLockGuardC guard(m_lock);
    return std::exchange(m_sent, false);
}

void DadHeldUnitC::SendHeld()
{
    std::vector<Kept> kept;
    {
        SDKLockGuardC guard(m_lock);
        if (m_kept.empty())
            return;
        m_sent = true;
        // Queue and overlay are emptied together: from here reads must come from the unit.
        kept.swap(m_kept);
        m_overlay = Overlay();
        m_saved.clear();
    }
    WriteDriverLog("DadHeldUnitC::SendHeld() %u calls held while the scan ran", unsigned(kept.size()));
    const LONG current = UnitWindow();
    LONG window = current;
    // The window is set only when it changes: from 0, calls for 1, 1, 0 need two switches.
    auto put_window = [&](LONG w) {
        if (w == window)
            return;
        if (LONG status = m_unit->DrvSend(PIX_TAG_SET_LONG, ISIS_TAG_WINDOW, w))
            WriteDriverLog("DadHeldUnitC::SendHeld() Window %ld error %ld", long(w), long(status));
        window = w;
    };
    for (const Kept &k : kept) {
        put_window(k.window);
        // The stored value of a pair or text is the caller's old address, so the copy's address
        // replaces it.
        LONG lParam2 = k.value;
        if (k.message == PIX_TAG_SET_RATIONAL)
            lParam2 = address(k.pair);
        else if (k.message == PIX_TAG_SET_ASCII)
            lParam2 = address(k.text.c_str());
        if (LONG status = m_unit->DrvSend(k.message, k.lParam1, lParam2))
            WriteDriverLog("DadHeldUnitC::SendHeld() 0x%x (0x%lx) error %ld", k.message,
                           static_cast<unsigned long>(k.lParam1), long(status));
    }
    // Puts back the window the unit had before the replay.
    put_window(current);
}
