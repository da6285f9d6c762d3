// Class factories over a table of factory templates, and what keeps their server in use.
#include <qlcom/com_ptr.h>
#include <qlcom/factory_template.h>

#include <gtest/gtest.h>

#include <atomic>
#include <new>

namespace {

// Identifiers made up for the test, told apart by their last byte alone; CLSID_Elsewhere is in no
// template.
constexpr CLSID CLSID_Made = {0x5E2F0001, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID CLSID_NoMemory = {0x5E2F0001, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x02}};
constexpr CLSID CLSID_Refused = {0x5E2F0001, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x03}};
constexpr CLSID CLSID_Elsewhere = {0x5E2F0001, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x04}};
constexpr IID IID_IValue = {0x5E2F0002, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x01}};

// A one-method interface whose fixed answer of 7 shows a call reached a CValue.
struct IValue : public IUnknown {
  STDMETHOD_(int, Value)() PURE;
};

// Counts CValue objects alive, whether made by factories or on the stack; TearDown requires 0.
std::atomic<int> g_live{0};

class CValue final : public CComUnknown, public IValue {
 public:
  explicit CValue(LPUNKNOWN pUnk) : CComUnknown(pUnk) { ++g_live; }
  ~CValue() override { --g_live; }

  // nothrow new returns null on failure, so the E_OUTOFMEMORY path is reached without an
  // exception.
  static CComUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* p = new (std::nothrow) CValue(pUnk);
    if (!p) *phr = E_OUTOFMEMORY;
    return p;
  }
  // Made, but reports that its construction failed.
  static CComUnknown* CreateRefused(LPUNKNOWN pUnk, HRESULT* phr) {
    *phr = E_ACCESSDENIED;
    // The factory receives both an object and a failing code, so it must destroy the object
    // itself. CreationFailuresLeaveNoObject checks g_live for that.
    return new CValue(pUnk);
  }
  // As when allocation fails.
  static CComUnknown* CreateNothing(LPUNKNOWN, HRESULT* phr) {
    *phr = E_OUTOFMEMORY;
    return nullptr;
  }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Answers IValue itself and leaves every other interface, IUnknown included, to the base
    // class.
    if (IsEqualIID(riid, IID_IValue)) return GetInterface(static_cast<IValue*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(int) Value() override { return 7; }
};

// Three templates. Each CServerModule below is given this table and the number of its entries to
// serve.
const CFactoryTemplate g_Templates[] = {
    {"Made", &CLSID_Made, CValue::CreateInstance, nullptr},
    {"No memory", &CLSID_NoMemory, CValue::CreateNothing, nullptr},
    {"Refused", &CLSID_Refused, CValue::CreateRefused, nullptr},
};

class FactoryTemplateTest : public ::testing::Test {
 protected:
  // Runs once the test's pointers are gone, so a leaked object, a factory still held or a lock
  // left taken fails here.
  void TearDown() override {
    EXPECT_EQ(g_live.load(), 0) << "an object was leaked";
    EXPECT_EQ(m_server.CanUnloadNow(), S_OK);
  }

  // The returned CComPtr owns the factory's reference, which keeps the server in use until
  // released.
  CComPtr<IClassFactory> Factory(REFCLSID clsid) {
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(m_server.GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
  }

  // All three templates are served.
  CServerModule m_server{g_Templates, 3};
};

TEST_F(FactoryTemplateTest, ServesOnlyTheClassesOfItsTable) {
  const struct {
    const char* what;
    CLSID clsid;
    IID iid;
    bool nullOut;
    HRESULT want;
  } cases[] = {
      {"a class of the table", CLSID_Made, IID_IClassFactory, false, S_OK},
      {"its factory's IUnknown", CLSID_Made, IID_IUnknown, false, S_OK},
      {"a class of another server", CLSID_Elsewhere, IID_IClassFactory, false, CLASS_E_CLASSNOTAVAILABLE},
      {"an interface factories lack", CLSID_Made, IID_IValue, false, E_NOINTERFACE},
      {"no out-pointer", CLSID_Made, IID_IClassFactory, true, E_POINTER},
  };
  for (const auto& c : cases) {
    // out starts non-null, so failing calls are seen to clear it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_server.GetClassObject(c.clsid, c.iid, c.nullOut ? nullptr : &out), c.want) << c.what;
    if (c.nullOut) continue;
    if (SUCCEEDED(c.want)) {
      ASSERT_NE(out, nullptr) << c.what;
      // Drops the reference GetClassObject returned, so TearDown finds the server unused.
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr) << c.what;
    }
  }
}

TEST_F(FactoryTemplateTest, FactoryMakesObjectsThroughTheCreationFunction) {
  CComPtr<IValue> first;
  CComPtr<IValue> second;
  ASSERT_EQ(Factory(CLSID_Made)->CreateInstance(nullptr, IID_IValue, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(Factory(CLSID_Made)->CreateInstance(nullptr, IID_IValue, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(first->Value(), 7);
  // Each CreateInstance makes a new object rather than handing out one shared instance.
  EXPECT_NE(first.p(), second.p());
  EXPECT_EQ(g_live.load(), 2);
  // The caller holds the one reference.
  EXPECT_EQ(first.Detach()->Release(), 0u);
  EXPECT_EQ(g_live.load(), 1);
}

TEST_F(FactoryTemplateTest, CreationFailuresLeaveNoObject) {
  const struct {
    const char* what;
    CLSID clsid;
    bool aggregate;
    IID iid;
    HRESULT want;
  } cases[] = {
      {"allocation fails", CLSID_NoMemory, false, IID_IValue, E_OUTOFMEMORY},
      {"construction reports a failure", CLSID_Refused, false, IID_IValue, E_ACCESSDENIED},
      {"an interface the object lacks", CLSID_Made, false, IID_IClassFactory, E_NOINTERFACE},
      {"aggregation asking for more than IUnknown", CLSID_Made, true, IID_IValue, CLASS_E_NOAGGREGATION},
  };
  // A stack object to aggregate with; it is the single live object each case expects in g_live.
  CValue outer(nullptr);
  for (const auto& c : cases) {
    void* out = reinterpret_cast<void*>(1);
    // Each case uses a temporary factory. Aggregated creation may ask only for IUnknown, so
    // IID_IValue with an outer gives CLASS_E_NOAGGREGATION.
    EXPECT_EQ(Factory(c.clsid)->CreateInstance(c.aggregate ? outer.GetOwner() : nullptr, c.iid, &out), c.want)
        << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    EXPECT_EQ(g_live.load(), 1) << c.what;
  }
  // A null out-pointer is refused, and no object is left.
  EXPECT_EQ(Factory(CLSID_Made)->CreateInstance(nullptr, IID_IValue, nullptr), E_POINTER);
}

TEST_F(FactoryTemplateTest, AggregatedObjectAnswersForItsOuterObject) {
  CValue outer(nullptr);
  // The test holds the outer object's reference; it lives on the stack.
  outer.NonDelegatingAddRef();
  CComPtr<IUnknown> inner;
  ASSERT_EQ(Factory(CLSID_Made)->CreateInstance(outer.GetOwner(), IID_IUnknown, reinterpret_cast<void**>(&inner)),
            S_OK);
  CComPtr<IValue> value;
  // QueryInterface on the inner IUnknown reaches the object's own interfaces, while QueryInterface
  // on that IValue delegates to the outer object.
  ASSERT_EQ(inner.QueryInterface(IID_IValue, &value), S_OK);
  CComPtr<IUnknown> identity;
  ASSERT_EQ(value.QueryInterface(IID_IUnknown, &identity), S_OK);
  // So IUnknown asked through IValue is the outer object's, keeping one identity for the
  // aggregate.
  EXPECT_EQ(identity.p(), outer.GetOwner());
  // The inner object was made by this server and holds it in use; the outer object is only a stack
  // object.
  EXPECT_EQ(m_server.CanUnloadNow(), S_FALSE);
}

TEST_F(FactoryTemplateTest, ObjectsFactoriesAndLocksKeepTheServerInUse) {
  EXPECT_EQ(m_server.CanUnloadNow(), S_OK);

  CComPtr<IClassFactory> factory = Factory(CLSID_Made);
  EXPECT_EQ(m_server.CanUnloadNow(), S_FALSE) << "a factory is held";

  CComPtr<IValue> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IValue, reinterpret_cast<void**>(&object)), S_OK);
  // The factory goes first to show the object alone keeps the server in use.
  factory.Release();
  EXPECT_EQ(m_server.CanUnloadNow(), S_FALSE) << "an object lives";
  object.Release();
  EXPECT_EQ(m_server.CanUnloadNow(), S_OK);

  factory = Factory(CLSID_Made);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Release();
  // Locks outlive the factory that took them.
  EXPECT_EQ(m_server.CanUnloadNow(), S_FALSE) << "two locks are held";
  factory = Factory(CLSID_Made);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Release();
  EXPECT_EQ(m_server.CanUnloadNow(), S_FALSE) << "one lock is held";
  factory = Factory(CLSID_Made);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  // An unlock without a lock is refused and cannot release another client's lock.
  EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);
  // This lock is released through a fresh factory at the end, leaving no lock for TearDown.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Release();
  EXPECT_EQ(m_server.CanUnloadNow(), S_FALSE);
  factory = Factory(CLSID_Made);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
}

TEST_F(FactoryTemplateTest, ObjectsOfOtherServersDoNotCount) {
  // Serves only the first template, Made, and its objects count for other, not for m_server.
  CServerModule other(g_Templates, 1);
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(other.GetClassObject(CLSID_Made, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IValue> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IValue, reinterpret_cast<void**>(&object)), S_OK);
  // Made directly rather than through a factory, so it counts for neither module.
  CValue plain(nullptr);
  EXPECT_EQ(m_server.CanUnloadNow(), S_OK);
  EXPECT_EQ(other.CanUnloadNow(), S_FALSE);
  factory.Release();
  object.Release();
  EXPECT_EQ(other.CanUnloadNow(), S_OK);
}

}  // namespace
