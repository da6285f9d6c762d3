#include "test_objects.h"

#include <qlcom/com_ptr.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace comtest;

TEST(ComThreadTest, ThreadsCreateAndReleaseConcurrently) {
  CComPtr<ITestA> shared;
  ASSERT_EQ(CoCreateInstance(CLSID_TestInner, nullptr, CLSCTX_INPROC, IID_ITestA, reinterpret_cast<void**>(&shared)),
            S_OK);
  auto work = [&shared] {
    for (int i = 0; i < 200; ++i) {
      CComPtr<ITestB> b;
      shared.QueryInterface(IID_ITestB, &b);
      CComPtr<ITestA> own;
      CoCreateInstance(CLSID_TestInner, nullptr, CLSCTX_INPROC, IID_ITestA, reinterpret_cast<void**>(&own));
    }
  };
  std::thread t1(work);
  std::thread t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(RefCount(shared), 1u);
  EXPECT_EQ(g_liveObjects.load(), 1);
  shared.Release();
  EXPECT_EQ(g_liveObjects.load(), 0);
}

}  // namespace
