/*
 * Checks CMemAllocator through IMemAllocator in the order SetProperties, Commit, GetBuffer,
 * release of samples, Decommit. Each test gets a fresh allocator from SetUp and drops it in
 * TearDown, and Set wraps SetProperties. The tests cover rejected properties, commit without a
 * size, prefix-shifted alignment and reuse of samples after their last release. They also check
 * that GetBuffer blocks until a release or Decommit, and that a sample still out keeps the
 * allocator referenced.
 */
#include <qlmedia/media_errors.h>
#include <qlmedia/mem_allocator.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

class AllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = E_FAIL;
    // hr starts as E_FAIL so the assertion proves the constructor wrote S_OK.
    m_pAlloc = new CMemAllocator(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    // This is the test's only reference; ASampleOutKeepsItsAllocatorAlive sees it as a count of 1
    // once no sample is out.
    m_pAlloc->AddRef();
  }
  void TearDown() override { m_pAlloc->Release(); }

  // Alignment defaults to 1 and prefix to 0; the granted properties are thrown away.
  HRESULT Set(LONG cBuffers, LONG cbBuffer, LONG cbAlign = 1, LONG cbPrefix = 0) {
    ALLOCATOR_PROPERTIES request{cBuffers, cbBuffer, cbAlign, cbPrefix};
    ALLOCATOR_PROPERTIES actual{};
    return m_pAlloc->SetProperties(&request, &actual);
  }

  IMemAllocator* m_pAlloc = nullptr;
};

TEST_F(AllocatorTest, PropertiesAreCheckedAndKept) {
  struct Case {
    ALLOCATOR_PROPERTIES request;
    HRESULT result;
  };
  // An alignment of 0 passes, while 3 or a negative one gives VFW_E_BADALIGN; a negative count or
  // size gives E_INVALIDARG.
  const Case cases[] = {
      {{2, 100, 1, 0}, S_OK},
      {{2, 100, 0, 0}, S_OK},
      {{2, 100, 16, 8}, S_OK},
      {{2, 100, 3, 0}, VFW_E_BADALIGN},
      {{2, 100, -4, 0}, VFW_E_BADALIGN},
      {{-1, 100, 1, 0}, E_INVALIDARG},
      {{2, -5, 1, 0}, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    ALLOCATOR_PROPERTIES request = c.request;
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(m_pAlloc->SetProperties(&request, &actual), c.result) << request.cbAlign;
  }
  ASSERT_EQ(Set(3, 64, 8, 4), S_OK);
  ALLOCATOR_PROPERTIES props{};
  ASSERT_EQ(m_pAlloc->GetProperties(&props), S_OK);
  EXPECT_EQ(props.cBuffers, 3);
  EXPECT_EQ(props.cbBuffer, 64);
  EXPECT_EQ(props.cbAlign, 8);
  EXPECT_EQ(props.cbPrefix, 4);

  ASSERT_EQ(m_pAlloc->Commit(), S_OK);
  // Once committed, the properties are frozen until Decommit.
  EXPECT_EQ(Set(1, 10), VFW_E_ALREADY_COMMITTED);
  ASSERT_EQ(m_pAlloc->Decommit(), S_OK);
}

TEST_F(AllocatorTest, CommitNeedsASize) {
  EXPECT_EQ(m_pAlloc->Commit(), VFW_E_SIZENOTSET);
  IMediaSample* pSample = nullptr;
  // Without a commit GetBuffer fails and leaves the out pointer null.
  EXPECT_EQ(m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  EXPECT_EQ(pSample, nullptr);
}

TEST_F(AllocatorTest, HandsOutDistinctAlignedBuffersThatComeBack) {
  ASSERT_EQ(Set(2, 100, 32, 5), S_OK);
  ASSERT_EQ(m_pAlloc->Commit(), S_OK);
  IMediaSample* pFirst = nullptr;
  IMediaSample* pSecond = nullptr;
  ASSERT_EQ(m_pAlloc->GetBuffer(&pFirst, nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(m_pAlloc->GetBuffer(&pSecond, nullptr, nullptr, 0), S_OK);
  BYTE* p1 = nullptr;
  BYTE* p2 = nullptr;
  pFirst->GetPointer(&p1);
  pSecond->GetPointer(&p2);
  EXPECT_EQ(pFirst->GetSize(), 100);
  EXPECT_EQ(pFirst->GetActualDataLength(), 100);
  // The prefix comes before the data and the alignment applies to the prefix start: a block at
  // 0x1000 gives data at 0x1005, and 0x1005 - 5 is a multiple of 32.
  EXPECT_EQ((reinterpret_cast<std::uintptr_t>(p1) - 5) % 32, 0u);
  EXPECT_EQ((reinterpret_cast<std::uintptr_t>(p2) - 5) % 32, 0u);
  // The two 100-byte buffers plus their 5-byte prefixes must not overlap.
  EXPECT_GE(p1 > p2 ? p1 - p2 : p2 - p1, 100 + 5);
  std::memset(p1, 0xAA, 100);
  std::memset(p2, 0x55, 100);
  EXPECT_EQ(p1[99], 0xAA);

  // A sample comes back with its last release and is handed out anew, reset.
  pFirst->SetActualDataLength(10);
  pFirst->Release();
  IMediaSample* pAgain = nullptr;
  ASSERT_EQ(m_pAlloc->GetBuffer(&pAgain, nullptr, nullptr, 0), S_OK);
  // The released sample is the one handed out again, with its length reset from 10 to the full
  // 100.
  EXPECT_EQ(pAgain, pFirst);
  EXPECT_EQ(pAgain->GetActualDataLength(), 100);
  pAgain->Release();
  pSecond->Release();
  m_pAlloc->Decommit();
}

// With one buffer held, a second GetBuffer must block.
TEST_F(AllocatorTest, GetBufferWaitsForAFreeSampleAndDecommitWakesIt) {
  ASSERT_EQ(Set(1, 16), S_OK);
  ASSERT_EQ(m_pAlloc->Commit(), S_OK);
  IMediaSample* pHeld = nullptr;
  ASSERT_EQ(m_pAlloc->GetBuffer(&pHeld, nullptr, nullptr, 0), S_OK);

  std::atomic<bool> bGot{false};
  IMediaSample* pWaited = nullptr;
  std::thread waiter([&] {
    EXPECT_EQ(m_pAlloc->GetBuffer(&pWaited, nullptr, nullptr, 0), S_OK);
    bGot = true;
  });
  // The 50 ms sleep only makes it likely that the waiter has reached GetBuffer and is blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(bGot);
  pHeld->Release();
  waiter.join();
  EXPECT_EQ(pWaited, pHeld);

  // This GetBuffer blocks on an empty pool, and Decommit must wake it with VFW_E_NOT_COMMITTED.
  std::thread late([&] {
    IMediaSample* pNone = nullptr;
    EXPECT_EQ(m_pAlloc->GetBuffer(&pNone, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(pNone, nullptr);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  m_pAlloc->Decommit();
  late.join();

  // The sample still out stays usable after the decommit, until it is released.
  BYTE* pBuffer = nullptr;
  pWaited->GetPointer(&pBuffer);
  std::memset(pBuffer, 1, 16);
  // New properties are refused while any sample is outstanding, even after Decommit.
  EXPECT_EQ(Set(1, 32), VFW_E_BUFFERS_OUTSTANDING);
  pWaited->Release();
  EXPECT_EQ(Set(1, 32), S_OK);
}

TEST_F(AllocatorTest, ASampleOutKeepsItsAllocatorAlive) {
  ASSERT_EQ(Set(1, 8), S_OK);
  ASSERT_EQ(m_pAlloc->Commit(), S_OK);
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
  m_pAlloc->AddRef();
  // Release returns the remaining count, so 2 shows that the held sample owns a reference on its
  // allocator.
  EXPECT_EQ(m_pAlloc->Release(), 2u);  // the test's reference and the sample's
  m_pAlloc->Decommit();
  pSample->Release();
  m_pAlloc->AddRef();
  EXPECT_EQ(m_pAlloc->Release(), 1u);
}

TEST_F(AllocatorTest, SampleLengthAndTimes) {
  ASSERT_EQ(Set(1, 50), S_OK);
  ASSERT_EQ(m_pAlloc->Commit(), S_OK);
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
  // Valid lengths run from 0 to the buffer size, 50.
  EXPECT_EQ(pSample->SetActualDataLength(51), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(pSample->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(pSample->SetActualDataLength(50), S_OK);
  EXPECT_EQ(pSample->SetActualDataLength(0), S_OK);
  EXPECT_EQ(pSample->GetActualDataLength(), 0);

  REFERENCE_TIME start = 0;
  REFERENCE_TIME end = 0;
  EXPECT_EQ(pSample->GetTime(&start, &end), VFW_E_SAMPLE_TIME_NOT_SET);
  REFERENCE_TIME t0 = 333333;
  REFERENCE_TIME t1 = 666666;
  pSample->SetTime(&t0, &t1);
  ASSERT_EQ(pSample->GetTime(&start, &end), S_OK);
  EXPECT_EQ(start, t0);
  EXPECT_EQ(end, t1);
  pSample->SetTime(nullptr, nullptr);
  EXPECT_EQ(pSample->GetTime(&start, &end), VFW_E_SAMPLE_TIME_NOT_SET);

  void* pUnknown = nullptr;
  // QueryInterface returns the same pointer with an added reference, which is dropped at once.
  ASSERT_EQ(pSample->QueryInterface(IID_IMediaSample, &pUnknown), S_OK);
  EXPECT_EQ(pUnknown, static_cast<void*>(pSample));
  static_cast<IMediaSample*>(pUnknown)->Release();
  EXPECT_EQ(pSample->QueryInterface(IID_IMemAllocator, &pUnknown), E_NOINTERFACE);
  pSample->Release();
  m_pAlloc->Decommit();
}

}  // namespace
