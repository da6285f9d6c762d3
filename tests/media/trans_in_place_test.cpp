/*
 * Tests an in-place transform filter by placing CInvertFilter between a CTestSource and a
 * CTestSink and driving them on the test's own threads. The fixture's source offers 16 x 16 before
 * 8 x 4, and the filter refuses the first, so the connection falls through to the second type. The
 * tests cover when the output can connect and what types it takes, and that the transformed sample
 * itself goes downstream. They also check that read-only samples are copied only for a filter that
 * modifies data, and that Stop waits for a sample held inside Transform.
 */
#include "test_filters.h"

#include <qlcom/com_ptr.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/trans_in_place.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace {

constexpr LONG kWidth = 8;
constexpr LONG kHeight = 4;
// 8 * 4 * 3 = 96 bytes: one RGB24 frame of kWidth x kHeight, and the buffer size the sources are
// created with.
constexpr LONG kFrameBytes = kWidth * kHeight * 3;

// Inverts every byte of the sample; takes RGB24 of any size but 16 x 16. Can hold a
// sample inside Transform until released, to watch Stop wait for it.
class CInvertFilter : public CTransInPlaceFilter {
 public:
  static CInvertFilter* Create(bool bModifiesData) { return new CInvertFilter(bModifiesData); }

  IPin* Input() { return m_pInput.get(); }
  IPin* Output() { return m_pOutput.get(); }

  HRESULT CheckInputType(const CMediaType* mtIn) override {
    if (!IsEqualGUID(*mtIn->Subtype(), MEDIASUBTYPE_RGB24)) return E_FAIL;
    // Refusing exactly 16 x 16 makes the fixture's source fall back to its second offered type.
    return *mtIn == MakeRgb24Type(16, 16) ? E_FAIL : S_OK;
  }
  HRESULT Transform(IMediaSample* pSample) override {
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    // Inverts in place whatever bModifiesData says, so a filter built with false still writes to
    // the sample; each 0x0F byte becomes 0xF0.
    for (LONG i = 0; i < pSample->GetActualDataLength(); ++i) p[i] = BYTE(~p[i]);
    ++m_nTransformed;
    // Handshake with the test: setting m_bInside and notifying lets WaitInside return, and then
    // the streaming thread stays blocked here for as long as Hold(true) is in force.
    std::unique_lock<std::mutex> lock(m_holdLock);
    m_bInside = true;
    m_holdChanged.notify_all();
    m_holdChanged.wait(lock, [this] { return !m_bHold; });
    m_bInside = false;
    // The test expects S_FALSE to make the base filter drop the sample instead of delivering it.
    return m_bDrop ? S_FALSE : S_OK;
  }
  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin*) override {
    ++(dir == PINDIR_INPUT ? m_nInputConnects : m_nOutputConnects);
    return S_OK;
  }
  HRESULT BreakConnect(PIN_DIRECTION dir) override {
    ++(dir == PINDIR_INPUT ? m_nInputBreaks : m_nOutputBreaks);
    return S_OK;
  }

  void Hold(bool bHold) {
    std::lock_guard<std::mutex> lock(m_holdLock);
    m_bHold = bHold;
    m_holdChanged.notify_all();
  }
  void WaitInside() {
    std::unique_lock<std::mutex> lock(m_holdLock);
    m_holdChanged.wait(lock, [this] { return m_bInside; });
  }

  // Atomic because the streaming thread increments it while the test thread reads it.
  std::atomic<int> m_nTransformed{0};
  bool m_bDrop = false;
  int m_nInputConnects = 0, m_nOutputConnects = 0, m_nInputBreaks = 0, m_nOutputBreaks = 0;

 private:
  explicit CInvertFilter(bool bModifiesData) : CTransInPlaceFilter(nullptr, GUID_NULL, nullptr, bModifiesData) {}

  std::mutex m_holdLock;
  std::condition_variable m_holdChanged;
  bool m_bHold = false;
  bool m_bInside = false;
};

class InPlaceTest : public ::testing::Test {
 protected:
  // The source offers 16 x 16 and then kWidth x kHeight, with 96-byte buffers. The sink takes only
  // video, which the QueryAccept checks below rely on.
  InPlaceTest()
      : source(CTestSource::Create({MakeRgb24Type(16, 16), MakeRgb24Type(kWidth, kHeight)}, kFrameBytes)),
        filter(CInvertFilter::Create(true)),
        sink(CTestSink::Create(MEDIATYPE_Video)) {}

  void Connect() {
    ASSERT_EQ(source->Output()->Connect(filter->Input(), nullptr), S_OK);
    ASSERT_EQ(filter->Output()->Connect(sink->Input(), nullptr), S_OK);
  }
  // Downstream first, so each filter is already running by the time the filter above it can
  // deliver.
  void RunAll() {
    ASSERT_EQ(sink->Run(0), S_OK);
    ASSERT_EQ(filter->Run(0), S_OK);
    ASSERT_EQ(source->Run(0), S_OK);
  }
  // Upstream first, so nothing more is pushed into a filter that has already stopped.
  void StopAll() {
    source->Stop();
    filter->Stop();
    sink->Stop();
  }

  FilterRef<CTestSource> source;
  FilterRef<CInvertFilter> filter;
  FilterRef<CTestSink> sink;
  std::vector<BYTE> frame = std::vector<BYTE>(kFrameBytes, 0x0F);
  std::vector<BYTE> inverted = std::vector<BYTE>(kFrameBytes, 0xF0);
};

TEST_F(InPlaceTest, OutputTakesTheInputTypeAndConnectsOnlyAfterIt) {
  // The output takes its type from the input, so while the input is unconnected the output
  // connection fails and leaves the output unconnected.
  EXPECT_TRUE(FAILED(filter->Output()->Connect(sink->Input(), nullptr)));
  EXPECT_FALSE(static_cast<CBasePin*>(filter->Output())->IsConnected());
  Connect();
  // The input refused the first offered type (16 x 16) and took the second.
  AM_MEDIA_TYPE in{};
  AM_MEDIA_TYPE out{};
  ASSERT_EQ(filter->Input()->ConnectionMediaType(&in), S_OK);
  ASSERT_EQ(sink->Input()->ConnectionMediaType(&out), S_OK);
  EXPECT_TRUE(CMediaType(in) == MakeRgb24Type(kWidth, kHeight));
  EXPECT_TRUE(CMediaType(out) == CMediaType(in));
  FreeMediaType(in);
  FreeMediaType(out);
  EXPECT_EQ(filter->m_nInputConnects, 1);
  EXPECT_EQ(filter->m_nOutputConnects, 1);

  // With the output connected, the input also asks the downstream pin.
  const CMediaType audio = [] {
    CMediaType mt = MakeRgb24Type(kWidth, kHeight);
    mt.SetType(&MEDIATYPE_Audio);
    return mt;
  }();
  // CheckInputType sees RGB24 that is not 16 x 16 and accepts it, so the S_FALSE for this audio
  // type has to come from the video-only sink downstream.
  EXPECT_EQ(filter->Input()->QueryAccept(&audio), S_FALSE);
  const CMediaType otherSize = MakeRgb24Type(32, 32);
  // 32 x 32 video passes both the filter and the sink, yet the output refuses it while it is
  // connected with kWidth x kHeight.
  EXPECT_EQ(filter->Input()->QueryAccept(&otherSize), S_OK);
  EXPECT_EQ(filter->Output()->QueryAccept(&otherSize), S_FALSE);

  const int nInputBreaks = filter->m_nInputBreaks;
  // Breaking the output connection calls BreakConnect for the output only; the input's count must
  // stay where it was.
  ASSERT_EQ(filter->Output()->Disconnect(), S_OK);
  EXPECT_EQ(filter->m_nOutputBreaks, 1);
  EXPECT_EQ(filter->m_nInputBreaks, nInputBreaks);
}

TEST_F(InPlaceTest, TransformsEachSampleInPlaceAndPassesItOn) {
  Connect();
  RunAll();
  IMediaSample* pSent = nullptr;
  // pSent is kept so it can be compared with what the sink recorded, and it has to be released
  // afterwards.
  ASSERT_EQ(source->Push(frame.data(), kFrameBytes, &pSent), S_OK);
  ASSERT_EQ(sink->Frames().size(), 1u);
  EXPECT_EQ(sink->Frames()[0], inverted);
  EXPECT_EQ(sink->Samples()[0], pSent) << "the very sample goes on";
  pSent->Release();

  // From here Transform returns S_FALSE: the push still succeeds, but the sink receives nothing
  // new.
  filter->m_bDrop = true;
  ASSERT_EQ(source->Push(frame.data(), kFrameBytes), S_OK);
  EXPECT_EQ(sink->Frames().size(), 1u) << "S_FALSE from Transform drops the sample";
  ASSERT_EQ(source->PushEndOfStream(), S_OK);
  EXPECT_EQ(sink->EndOfStreamCount(), 1);
  StopAll();
}

TEST_F(InPlaceTest, ReadOnlySamplesAreCopiedBeforeTheyAreChanged) {
  struct Case {
    bool bModifiesData;
    bool bSameSample;
  };
  // Modifying filter: the read-only sample is copied, the sink gets a different sample, and the
  // sender's bytes stay 0x0F. Non-modifying filter: there is no copy, the same sample goes on, and
  // because Transform inverts regardless, the sender's bytes read 0xF0.
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    FilterRef<CTestSource> shared(CTestSource::Create({MakeRgb24Type(kWidth, kHeight)}, kFrameBytes));
    FilterRef<CInvertFilter> transform(CInvertFilter::Create(c.bModifiesData));
    FilterRef<CTestSink> out(CTestSink::Create());
    shared->SetReadOnly(true);
    ASSERT_EQ(shared->Output()->Connect(transform->Input(), nullptr), S_OK);
    ASSERT_EQ(transform->Output()->Connect(out->Input(), nullptr), S_OK);
    ASSERT_EQ(out->Run(0), S_OK);
    ASSERT_EQ(transform->Run(0), S_OK);
    ASSERT_EQ(shared->Run(0), S_OK);

    IMediaSample* pSent = nullptr;
    ASSERT_EQ(shared->Push(frame.data(), kFrameBytes, &pSent), S_OK);
    BYTE* pSentBytes = nullptr;
    pSent->GetPointer(&pSentBytes);
    ASSERT_EQ(out->Frames().size(), 1u);
    EXPECT_EQ(out->Frames()[0], inverted);
    EXPECT_EQ(out->Samples()[0] == pSent, c.bSameSample);
    EXPECT_EQ(pSentBytes[0], c.bModifiesData ? 0x0F : 0xF0);
    pSent->Release();
    shared->Stop();
    transform->Stop();
    out->Stop();
  }
}

TEST_F(InPlaceTest, StopWaitsForTheSampleInHandAndLaterSamplesAreRefused) {
  Connect();
  RunAll();
  // Hold is set before pushing, so Transform blocks after inverting and the streaming thread is
  // parked inside it.
  filter->Hold(true);
  std::thread streaming([&] { EXPECT_EQ(source->Push(frame.data(), kFrameBytes), S_OK); });
  // Waits until Transform has really started, so that Stop below is called while a sample is in
  // hand.
  filter->WaitInside();

  std::atomic<bool> bStopped{false};
  std::thread control([&] {
    filter->Stop();
    bStopped = true;
  });
  // Gives Stop 50 ms to return if it does not wait; bStopped still false at that point means it is
  // waiting on the held sample.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(bStopped) << "Stop returned while a sample was being transformed";
  filter->Hold(false);
  control.join();
  streaming.join();
  EXPECT_TRUE(bStopped);
  EXPECT_EQ(filter->m_nTransformed, 1);

  // Only the filter has stopped, while the source and sink still run. The refusal therefore comes
  // from the filter's input, and Transform is never reached.
  EXPECT_EQ(source->Push(frame.data(), kFrameBytes), VFW_E_WRONG_STATE);
  EXPECT_EQ(filter->m_nTransformed, 1);
  StopAll();
}

}  // namespace
