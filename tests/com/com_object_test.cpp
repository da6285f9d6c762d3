/*
 * Exercises the COM object support through test classes: an inner class answering for ITestA and
 * ITestB, and an outer class that aggregates it. RefCount reads reference counts and g_liveObjects
 * counts live objects. The fixture requires g_liveObjects to be back at zero after each test, so
 * every fixture test releases all it took. Further tests cover CoCreateInstance failures, the
 * built-in class table, per-thread CoInitialize counting and task memory.
 */
#include "test_objects.h"

#include <qlcom/com_ptr.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace comtest;

class ComObjectTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(g_liveObjects.load(), 0) << "an object was leaked"; }
};

TEST_F(ComObjectTest, InterfacesShareOneIdentityAndCount) {
  CComPtr<ITestA> a;
  ASSERT_EQ(CoCreateInstance(CLSID_TestInner, nullptr, CLSCTX_INPROC_SERVER, IID_ITestA, reinterpret_cast<void**>(&a)),
            S_OK);
  EXPECT_EQ(RefCount(a), 1u);
  EXPECT_EQ(a->GetA(), 1);

  CComPtr<ITestB> b;
  ASSERT_EQ(a.QueryInterface(IID_ITestB, &b), S_OK);
  EXPECT_EQ(b->GetB(), 2);
  EXPECT_EQ(RefCount(a), 2u);

  CComPtr<IUnknown> viaA;
  CComPtr<IUnknown> viaB;
  ASSERT_EQ(a.QueryInterface(IID_IUnknown, &viaA), S_OK);
  ASSERT_EQ(b.QueryInterface(IID_IUnknown, &viaB), S_OK);
  EXPECT_EQ(viaA.p(), viaB.p());
  // a, b, viaA and viaB all count on one object, because its interfaces share a single reference
  // count.
  EXPECT_EQ(RefCount(a), 4u);

  CComPtr<ITestA> again;
  ASSERT_EQ(viaB.QueryInterface(IID_ITestA, &again), S_OK);
  EXPECT_EQ(again.p(), a.p());

  // Preset to a non-null value so the test sees a failed QueryInterface clear it.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(a->QueryInterface(IID_ITestOuter, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(a->QueryInterface(IID_ITestB, nullptr), E_POINTER);
  // Only again was added; the two failed queries took no reference.
  EXPECT_EQ(RefCount(a), 5u);

  again.Release();
  viaA.Release();
  viaB.Release();
  b.Release();
  EXPECT_EQ(g_liveObjects.load(), 1);
  // Detach hands over a's last reference without releasing it. This Release must therefore return
  // 0 and destroy the object.
  EXPECT_EQ(a.Detach()->Release(), 0u);
  EXPECT_EQ(g_liveObjects.load(), 0);
}

TEST_F(ComObjectTest, AggregatedObjectTakesTheOuterIdentity) {
  CComPtr<ITestOuter> outer;
  auto* object = new CTestOuter;
  ASSERT_EQ(object->m_hrInner, S_OK);
  ASSERT_EQ(CComUnknown::QueryNew(object, IID_ITestOuter, reinterpret_cast<void**>(&outer)), S_OK);
  // The outer and the inner object both count as live.
  EXPECT_EQ(g_liveObjects.load(), 2);

  // The inner object's interface answers for the outer object.
  CComPtr<ITestA> a;
  ASSERT_EQ(outer.QueryInterface(IID_ITestA, &a), S_OK);
  EXPECT_EQ(a->GetA(), 1);
  // outer and a report the same count, because the inner's interface counts on the aggregate.
  EXPECT_EQ(RefCount(outer), 2u);
  EXPECT_EQ(RefCount(a), 2u);

  CComPtr<ITestOuter> back;
  ASSERT_EQ(a.QueryInterface(IID_ITestOuter, &back), S_OK);
  EXPECT_EQ(back.p(), outer.p());

  CComPtr<IUnknown> identityFromInner;
  CComPtr<IUnknown> identityFromOuter;
  ASSERT_EQ(a.QueryInterface(IID_IUnknown, &identityFromInner), S_OK);
  ASSERT_EQ(outer.QueryInterface(IID_IUnknown, &identityFromOuter), S_OK);
  EXPECT_EQ(identityFromInner.p(), identityFromOuter.p());

  // What the outer object does not expose stays hidden, even through the inner's interface.
  void* hidden = nullptr;
  // On its own the inner class answers for ITestB. Inside the aggregate its queries are answered
  // by the outer object, which lacks ITestB.
  EXPECT_EQ(a->QueryInterface(IID_ITestB, &hidden), E_NOINTERFACE);

  back.Release();
  identityFromInner.Release();
  identityFromOuter.Release();
  outer.Release();
  EXPECT_EQ(g_liveObjects.load(), 2) << "the inner interface still holds the aggregate";
  a.Release();
  EXPECT_EQ(g_liveObjects.load(), 0);
}

TEST_F(ComObjectTest, CreationFailures) {
  // Never called: creation must refuse before it uses the outer object.
  CComPtr<IUnknown> outerStandIn;
  ASSERT_EQ(
      CoCreateInstance(CLSID_TestInner, nullptr, CLSCTX_INPROC, IID_IUnknown, reinterpret_cast<void**>(&outerStandIn)),
      S_OK);
  // With an outer object, asking for anything but IID_IUnknown is refused. CLSCTX_INPROC_HANDLER
  // still reaches the class, so the missing interface gives E_NOINTERFACE rather than a
  // registration error.
  const struct {
    const char* what;
    CLSID clsid;
    IUnknown* outer;
    DWORD context;
    IID iid;
    HRESULT want;
  } cases[] = {
      {"unknown class", CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_ITestA, REGDB_E_CLASSNOTREG},
      {"out-of-process only", CLSID_TestInner, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestA, REGDB_E_CLASSNOTREG},
      {"aggregation asks for another interface", CLSID_TestInner, outerStandIn.p(), CLSCTX_INPROC, IID_ITestA,
       CLASS_E_NOAGGREGATION},
      {"interface the class lacks", CLSID_TestInner, nullptr, CLSCTX_INPROC_HANDLER, IID_ITestOuter, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    // Preset non-null so each failure is seen to clear the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &object), c.want) << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
  }
  EXPECT_EQ(CoCreateInstance(CLSID_TestInner, nullptr, CLSCTX_INPROC, IID_ITestA, nullptr), E_POINTER);
}

TEST_F(ComObjectTest, BuiltinTableKeepsTheFirstRegistration) {
  // Registering a CLSID already in the table fails, and a null factory is refused. The factory
  // fetched below still creates the first registered class.
  EXPECT_FALSE(CoRegisterBuiltinClass(CLSID_TestInner, [](LPUNKNOWN, REFIID, LPVOID*) { return E_FAIL; }));
  EXPECT_FALSE(CoRegisterBuiltinClass(CLSID_Unregistered, nullptr));
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_TestInner, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  CComPtr<ITestB> b;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestB, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(b->GetB(), 2);
}

TEST(ComRuntimeTest, InitialiseCountsPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // A second call on the same thread only counts up.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  HRESULT onOtherThread = E_FAIL;
  std::thread([&] {
    onOtherThread = CoInitialize(nullptr);
    CoUninitialize();
  }).join();
  // The other thread started its own count, so its first call succeeded with S_OK.
  EXPECT_EQ(onOtherThread, S_OK);
  CoUninitialize();
  CoUninitialize();
  // Two CoUninitialize calls balance the two initialisations, so the next call counts as the first
  // again.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST(ComRuntimeTest, TaskMemoryIsUsableAndFreeable) {
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(16));
  ASSERT_NE(block, nullptr);
  std::fill(block, block + 16, BYTE{0xAB});
  CoTaskMemFree(block);
  CoTaskMemFree(nullptr);
  void* empty = CoTaskMemAlloc(0);
  // A zero-byte request still yields a non-null block, which must be freed.
  EXPECT_NE(empty, nullptr);
  CoTaskMemFree(empty);
}

}  // namespace
