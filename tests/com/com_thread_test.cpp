/*
 * Two threads share one object made by CoCreateInstance. Each thread, 200 times, asks that object
 * for ITestB and creates and drops an instance of its own, counting failures in an atomic.
 * Afterwards the shared object must hold only its first reference and be the only live object, and
 * it is freed on its last release.
 */
#include "test_objects.h"

#include <qlcom/com_ptr.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace comtest;

TEST(ComThreadTest, ThreadsCreateAndReleaseConcurrently) {
  CComPtr<ITestA> shared;
  ASSERT_EQ(CoCreateInstance(CLSID_TestInner, nullptr, CLSCTX_INPROC, IID_ITestA, reinterpret_cast<void**>(&shared)),
            S_OK);
  // Failures inside the threads are counted; a GoogleTest assertion there would not stop them.
  std::atomic<int> failures{0};
  auto work = [&shared, &failures] {
    for (int i = 0; i < 200; ++i) {
      CComPtr<ITestB> b;
      if (shared.QueryInterface(IID_ITestB, &b) != S_OK || !b) ++failures;
      CComPtr<ITestA> own;
      const HRESULT hr =
          CoCreateInstance(CLSID_TestInner, nullptr, CLSCTX_INPROC, IID_ITestA, reinterpret_cast<void**>(&own));
      if (hr != S_OK || !own) ++failures;
    }
  };
  std::thread t1(work);
  std::thread t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(RefCount(shared), 1u);
  // The 400 instances made in the threads were each released at the end of their loop pass, so
  // only the shared one is still counted.
  EXPECT_EQ(g_liveObjects.load(), 1);
  shared.Release();
  EXPECT_EQ(g_liveObjects.load(), 0);
}

}  // namespace
