// The filter-chain object of the image-processing module: made through the
// seam (or not at all when its class is not registered), loaded from and
// stored into the filter-chain tags, searched for the code filters.
#include "selection_fixture.h"

#include "filter_chain.h"

#include <oleauto.h>

#include <string>
#include <vector>

namespace {

// A filter that answers one interface besides IUnknown (or none).
class FakeFilter : public IUnknown {
public:
    // Keeps the address of the interface id and not a copy, so the id must outlive the filter.
    // Null makes a filter that answers IUnknown alone.
    explicit FakeFilter(const GUID *iid) : m_iid(iid) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        *out = nullptr;
        // The null test stands before the comparison because m_iid is dereferenced there. This
        // answer is what sets the barcode filter apart from the plain ones.
        if (riid == IID_IUnknown || (m_iid && riid == *m_iid)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; } // lives in the test
    // Starts at 1 for the test's own hold, so balanced use by the driver ends at 1 again and not
    // at 0.
    ULONG m_refs = 1;

private:
    const GUID *m_iid;
};

// A chain whose text is its filter names joined by "|".
class FakeChain : public IPixFilterChain {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        // Refuses even IUnknown, so the chain can be used only through the pointer that the
        // factory hands out.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG *count) override
    {
        *count = LONG(filters.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Insert(IUnknown *, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Item(LONG position, VARIANT *item) override
    {
        // Positions count from 1: with three filters 1 to 3 pass, 0 and 4 fail. Without the first
        // test, 0 would pass the size test and index before the vector's start.
        if (position < 1 || size_t(position) > filters.size())
            return E_INVALIDARG;
        item->vt = VT_UNKNOWN;
        item->punkVal = filters[size_t(position - 1)];
        // The VARIANT carries a reference of its own, which the caller has to give back.
        item->punkVal->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Remove(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveAll() override
    {
        filters.clear();
        ++removedAll;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LoadText(BSTR text) override
    {
        // A null BSTR counts as empty text; a std::wstring may not be built from a null pointer.
        loaded = text ? std::wstring(text) : std::wstring();
        // Filled even when the load is about to fail, so that an empty list afterwards proves a
        // RemoveAll. The barcode filter sits between two plain ones, at position 2.
        filters = {&plain, &barcode, &plain};
        return loadFails ? E_FAIL : S_OK;
    }
    // Answers the same text whatever the list holds, in a string that the caller has to free.
    HRESULT STDMETHODCALLTYPE SaveText(BSTR *text) override
    {
        *text = SysAllocString(L"PIXIP|BARCODE");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Configure(HWND) override { return E_NOTIMPL; }

    ULONG refs = 1;
    std::wstring loaded;
    bool loadFails = false;
    int removedAll = 0;
    FakeFilter plain{nullptr};
    FakeFilter barcode{&IID_IPixBarcodeFilter};
    std::vector<IUnknown *> filters;
};

// The factory's signature has no room for a context, so the fake reaches it through this pointer.
// Set it before a chain is created; fake_factory dereferences it unchecked.
FakeChain *g_chain = nullptr;

HRESULT fake_factory(IPixFilterChain **chain)
{
    *chain = g_chain;
    g_chain->AddRef();
    return S_OK;
}

// What CoCreateInstance answers where the image-processing module is not registered.
HRESULT unregistered_factory(IPixFilterChain **chain)
{
    *chain = nullptr;
    return REGDB_E_CLASSNOTREG;
}

class FilterChainTest : public SelectionTest {
protected:
    void SetUp() override
    {
        SelectionTest::SetUp();
        CoInitialize(nullptr);
        test_driver_script().filterChainTags = true;
        started();
        // Gives each test a known text in the tag, to be recognised when a chain loads it.
        ASSERT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(5408), ptr("PIXIP|BARCODE")), 0);
    }
    void TearDown() override
    {
        // The fake was a local of the test body and is gone by now, so the factory that would hand
        // it out is taken away before anything else is torn down.
        SDKFilterChainTestSetFactory(nullptr);
        g_chain = nullptr;
        SelectionTest::TearDown();
        CoUninitialize();
    }
};

TEST_F(FilterChainTest, NoChainWhenItsClassIsNotRegistered)
{
    SDKFilterChainTestSetFactory(unregistered_factory);
    SDKComPtrC<IPixFilterChain> chain = driver->CreateFilterChain();
    EXPECT_FALSE(chain);
    // Set to 1 so that the 0 read below shows that storing a null chain clears the tag.
    ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(5409), 1), 0);
    driver->StoreFilterChain(chain.Get());
    EXPECT_EQ(ascii(5408), "");
    EXPECT_EQ(driver->FindTag(5409)->GetLong(0), 0);
    // Starts at a value that is no answer here, so the 0 shows that the position is written even
    // without a chain.
    LONG position = 7;
    EXPECT_FALSE(driver->GetBarcodeFilter(nullptr, &position));
    EXPECT_EQ(position, 0);
}

TEST_F(FilterChainTest, LoadedFromTheTagAndStoredBack)
{
    FakeChain fake;
    g_chain = &fake;
    SDKFilterChainTestSetFactory(fake_factory);
    {
        // The smart pointers live in an inner block so that they have released their holds before
        // the counts are read below.
        SDKComPtrC<IPixFilterChain> chain = driver->CreateFilterChain();
        ASSERT_TRUE(chain);
        EXPECT_EQ(fake.loaded, L"PIXIP|BARCODE");
        // Emptied so that the text read next can come only from the store.
        ASSERT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(5408), ptr("")), 0);
        driver->StoreFilterChain(chain.Get());
        EXPECT_EQ(ascii(5408), "PIXIP|BARCODE");
        EXPECT_EQ(driver->FindTag(5409)->GetLong(0), 1);

        LONG position = 0;
        SDKComPtrC<IUnknown> barcode = driver->GetBarcodeFilter(chain.Get(), &position);
        EXPECT_EQ(barcode.Get(), static_cast<IUnknown *>(&fake.barcode));
        EXPECT_EQ(position, 2);
        // Neither kind of fake answers for a patch code, and the 2 left by the search before must
        // be overwritten with 0.
        SDKComPtrC<IUnknown> patchcode = driver->GetPatchcodeFilter(chain.Get(), &position);
        EXPECT_FALSE(patchcode);
        EXPECT_EQ(position, 0);
    }
    EXPECT_EQ(fake.refs, 1u); // every reference the driver took is given back
    EXPECT_EQ(fake.barcode.m_refs, 1u);
}

TEST_F(FilterChainTest, AChainThatDoesNotLoadStaysEmpty)
{
    FakeChain fake;
    fake.loadFails = true;
    g_chain = &fake;
    SDKFilterChainTestSetFactory(fake_factory);
    // Declared after the fake, so it is destroyed first and releases a chain that still exists.
    SDKComPtrC<IPixFilterChain> chain = driver->CreateFilterChain();
    ASSERT_TRUE(chain);
    EXPECT_EQ(fake.removedAll, 1);
    EXPECT_TRUE(fake.filters.empty());
    driver->StoreFilterChain(chain.Get());
    EXPECT_EQ(driver->FindTag(5409)->GetLong(0), 0);
}

} // namespace
