// The sample grabber between a test source and a test sink: what passes, what the
// callback is handed, which types it takes, one-shot mode and the callback's reference.
#include "graph_support.h"
#include "test_filters.h"
#include "test_frames.h"

#include <qlcom/com.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/sample_grabber.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr LONG kWidth = 176;
constexpr LONG kHeight = 144;
// Each row is 176 × 3 = 528 bytes, already a multiple of four, so the padded frames SolidFrame
// builds are exactly kWidth × kHeight × 3 = 76032 bytes, the buffer size the test source is given.
constexpr LONG kFrameBytes = kWidth * kHeight * 3;

// A callback object on the stack that counts its references and records its calls.
class RecordingCallback : public ISampleGrabberCB {
 public:
  // Always answers IUnknown and ISampleGrabberCB, but the read-only interface only while
  // readsBuffer is set, so a test can decide what the grabber learns. Each success adds a
  // reference that the asker must release, which the reference tests count on.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ISampleGrabberCB) ||
        (readsBuffer && IsEqualGUID(riid, IID_ISampleGrabberCBReadsBuffer))) {
      *ppv = static_cast<ISampleGrabberCB*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Counts only and never deletes, since the object lives on the stack or in the fixture; tests
  // read references to check that the grabber's AddRef and Release calls balance.
  ULONG AddRef() override { return ULONG(++references); }
  ULONG Release() override { return ULONG(--references); }

  // Keeps the raw sample pointer without a reference; the tests only compare it with the sink's
  // samples and never use it.
  HRESULT SampleCB(double, IMediaSample* pSample) override {
    samples.push_back(pSample);
    return S_OK;
  }
  // Copies the bytes and also keeps the pointer, so a test can check both the content and whether
  // it was handed the sample's own memory or a copy.
  HRESULT BufferCB(double, BYTE* pBuffer, LONG BufferLen) override {
    buffers.emplace_back(pBuffer, pBuffer + BufferLen);
    pointers.push_back(pBuffer);
    return S_OK;
  }

  bool readsBuffer = false;  // answers that it only reads what BufferCB is given
  int references = 0;
  std::vector<IMediaSample*> samples;
  std::vector<std::vector<BYTE>> buffers;
  std::vector<BYTE*> pointers;
};

class SampleGrabberTest : public ::testing::Test {
 protected:
  // Fails at once if CoCreateInstance gave no filter, so no test touches a null grabber.
  void SetUp() override {
    ASSERT_TRUE(m_filter);
    ASSERT_EQ(m_filter.QueryInterface(IID_ISampleGrabber, &m_grabber), S_OK);
  }

  // Source -> grabber -> sink, running.
  void ConnectAndRun() {
    // Both connections pass a null type, so the pins negotiate from the single RGB24 type the
    // source offers.
    ASSERT_EQ(m_source->Output()->Connect(PinOf(m_filter, PINDIR_INPUT), nullptr), S_OK);
    ASSERT_EQ(PinOf(m_filter, PINDIR_OUTPUT)->Connect(m_sink->Input(), nullptr), S_OK);
    Run();
  }
  void Run() {
    // Downstream filters start first: the sink, then the grabber, then the source, so each filter
    // is running before anything upstream can deliver to it. The tests check the sink and callback
    // right after Push returns, so delivery finishes within Push.
    ASSERT_EQ(m_sink->Run(0), S_OK);
    ASSERT_EQ(m_filter->Run(0), S_OK);
    ASSERT_EQ(m_source->Run(0), S_OK);
  }
  void Stop() {
    // Stops in the reverse order, source first, so nothing is pushed into a filter that has
    // already stopped.
    m_source->Stop();
    m_filter->Stop();
    m_sink->Stop();
  }
  // Returns the bytes pushed, for comparison with what the sink and callback record; ppSample,
  // when given, receives the delivered sample so its data pointer can be compared.
  std::vector<BYTE> Push(COLORREF colour, IMediaSample** ppSample = nullptr) {
    std::vector<BYTE> frame = SolidFrame(kWidth, kHeight, colour);
    EXPECT_EQ(m_source->Push(frame.data(), LONG(frame.size()), ppSample), S_OK);
    return frame;
  }

  // Declared first, so that it outlives the grabber that may hold it.
  RecordingCallback m_callback;
  CComPtr<IBaseFilter> m_filter = CreateFilter<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
  CComPtr<ISampleGrabber> m_grabber;
  // The source offers one type, 176 × 144 RGB24, with buffers of kFrameBytes.
  FilterRef<CTestSource> m_source{CTestSource::Create({MakeRgb24Type(kWidth, kHeight)}, kFrameBytes)};
  FilterRef<CTestSink> m_sink{CTestSink::Create()};
};

TEST_F(SampleGrabberTest, PassesEverySampleOnAndHandsTheBufferCallbackACopy) {
  // Mode 1 selects BufferCB; mode 0 selects SampleCB, as the SampleCB test shows.
  ASSERT_EQ(m_grabber->SetCallback(&m_callback, 1), S_OK);
  ConnectAndRun();
  std::vector<std::vector<BYTE>> pushed;
  for (COLORREF colour : {RGB(10, 20, 30), RGB(200, 0, 0), RGB(0, 0, 250)}) {
    CComPtr<IMediaSample> sample;
    pushed.push_back(Push(colour, &sample));
    BYTE* pSampleData = nullptr;
    sample->GetPointer(&pSampleData);
    // This callback does not answer the read-only interface, so the pointer it gets must differ
    // from the sample's own data.
    EXPECT_NE(m_callback.pointers.back(), pSampleData) << "the callback gets the grabber's copy";
  }
  EXPECT_EQ(m_sink->Frames(), pushed);
  EXPECT_EQ(m_callback.buffers, pushed);
  EXPECT_TRUE(m_callback.samples.empty());
}

TEST_F(SampleGrabberTest, ACallbackThatOnlyReadsGetsTheSamplesOwnData) {
  m_callback.readsBuffer = true;
  ASSERT_EQ(m_grabber->SetCallback(&m_callback, 1), S_OK);
  EXPECT_EQ(m_callback.references, 1) << "the question leaves no reference behind";
  // Buffering stays on for the second callback below too, so the copy that callback receives comes
  // from its missing read-only interface, not from this setting.
  ASSERT_EQ(m_grabber->SetBufferSamples(TRUE), S_OK);
  ConnectAndRun();
  std::vector<std::vector<BYTE>> pushed;
  for (COLORREF colour : {RGB(10, 20, 30), RGB(200, 0, 0)}) {
    CComPtr<IMediaSample> sample;
    pushed.push_back(Push(colour, &sample));
    BYTE* pSampleData = nullptr;
    sample->GetPointer(&pSampleData);
    EXPECT_EQ(m_callback.pointers.back(), pSampleData);
  }
  EXPECT_EQ(m_callback.buffers, pushed);
  EXPECT_EQ(m_sink->Frames(), pushed);

  // Another callback in its place is asked again.
  RecordingCallback copying;
  ASSERT_EQ(m_grabber->SetCallback(&copying, 1), S_OK);
  CComPtr<IMediaSample> sample;
  Push(RGB(0, 0, 250), &sample);
  BYTE* pSampleData = nullptr;
  sample->GetPointer(&pSampleData);
  // Cleared before copying leaves scope at the end of the test, because the grabber holds a
  // reference to that stack object.
  ASSERT_EQ(m_grabber->SetCallback(nullptr, 0), S_OK);
  ASSERT_EQ(copying.pointers.size(), 1u);
  EXPECT_NE(copying.pointers[0], pSampleData);
}

TEST_F(SampleGrabberTest, SampleCallbackGetsTheSampleItself) {
  ASSERT_EQ(m_grabber->SetCallback(&m_callback, 0), S_OK);
  ConnectAndRun();
  Push(RGB(1, 2, 3));
  Push(RGB(4, 5, 6));
  // With mode 0 the callback must see the very sample objects the sink receives, in the same
  // order.
  EXPECT_EQ(m_callback.samples, m_sink->Samples());
  EXPECT_TRUE(m_callback.buffers.empty());
}

TEST_F(SampleGrabberTest, MediaTypeSetBeforeConnectingDecidesWhatTheInputTakes) {
  CMediaType video(MEDIATYPE_Video);
  CMediaType rgb24(MEDIATYPE_Video);
  rgb24.SetSubtype(&MEDIASUBTYPE_RGB24);
  CMediaType yuy2(MEDIATYPE_Video);
  yuy2.SetSubtype(&MEDIASUBTYPE_YUY2);
  CMediaType audio(MEDIATYPE_Audio);
  CMediaType anyRgb24;  // subtype only
  anyRgb24.SetSubtype(&MEDIASUBTYPE_RGB24);
  // The source offers RGB24 video, so no type, video alone, RGB24 video and RGB24 with no major
  // type connect, while YUY2 and audio are refused; the cases show that a field left unset in the
  // given type matches any value.
  const struct {
    const char* what;
    const AM_MEDIA_TYPE* pType;
    bool connects;
  } cases[] = {
      {"no type set", nullptr, true}, {"video", &video, true},
      {"RGB24 video", &rgb24, true},  {"RGB24 of any major type", &anyRgb24, true},
      {"YUY2 video", &yuy2, false},   {"audio", &audio, false},
  };
  for (const auto& c : cases) {
    // A fresh grabber for each case, so a type set in one case cannot carry into the next.
    CComPtr<IBaseFilter> filter = CreateFilter<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
    CComPtr<ISampleGrabber> grabber;
    ASSERT_EQ(filter.QueryInterface(IID_ISampleGrabber, &grabber), S_OK);
    ASSERT_EQ(grabber->SetMediaType(c.pType), S_OK);
    CComPtr<IPin> input = PinOf(filter, PINDIR_INPUT);
    EXPECT_EQ(SUCCEEDED(m_source->Output()->Connect(input, nullptr)), c.connects) << c.what;
    // Both ends are disconnected so that the source's output pin is free again for the next case.
    m_source->Output()->Disconnect();
    input->Disconnect();
  }
}

TEST_F(SampleGrabberTest, ConnectedMediaTypeIsTheInputsConnection) {
  AM_MEDIA_TYPE mt{};
  // Before any connection the call reports VFW_E_NOT_CONNECTED, and a null pointer is refused with
  // E_POINTER.
  EXPECT_EQ(m_grabber->GetConnectedMediaType(&mt), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(m_grabber->GetConnectedMediaType(nullptr), E_POINTER);
  ConnectAndRun();
  ASSERT_EQ(m_grabber->GetConnectedMediaType(&mt), S_OK);
  EXPECT_TRUE(CMediaType(mt) == MakeRgb24Type(kWidth, kHeight));
  const VIDEOINFOHEADER* pvih = VideoInfoOf(mt);
  ASSERT_NE(pvih, nullptr);
  EXPECT_EQ(pvih->bmiHeader.biWidth, kWidth);
  // Frees the format block the call allocated into mt; mt itself is a stack struct, so it is not
  // deleted.
  FreeMediaType(mt);
}

TEST_F(SampleGrabberTest, OneShotPassesOneSampleUntilTheFilterStops) {
  ASSERT_EQ(m_grabber->SetCallback(&m_callback, 1), S_OK);
  ASSERT_EQ(m_grabber->SetOneShot(TRUE), S_OK);
  ConnectAndRun();
  const std::vector<BYTE> first = Push(RGB(50, 50, 50));
  // In one-shot mode these two pushes reach neither the callback nor the sink.
  Push(RGB(60, 60, 60));
  Push(RGB(70, 70, 70));
  EXPECT_EQ(m_callback.buffers, std::vector<std::vector<BYTE>>{first});
  EXPECT_EQ(m_sink->Frames(), std::vector<std::vector<BYTE>>{first});

  Stop();
  // Stopping and running again re-arms one-shot: of the next two pushes only the first passes.
  Run();
  const std::vector<BYTE> second = Push(RGB(80, 80, 80));
  Push(RGB(90, 90, 90));
  EXPECT_EQ(m_callback.buffers, (std::vector<std::vector<BYTE>>{first, second}));

  // Turning one-shot off while running lets both following pushes through: first, second, then
  // these two make 4.
  ASSERT_EQ(m_grabber->SetOneShot(FALSE), S_OK);
  Push(RGB(100, 100, 100));
  Push(RGB(110, 110, 110));
  EXPECT_EQ(m_callback.buffers.size(), 4u);
}

TEST_F(SampleGrabberTest, HoldsOneReferenceToItsCallbackWhileItIsSet) {
  RecordingCallback other;
  ASSERT_EQ(m_grabber->SetCallback(&m_callback, 1), S_OK);
  EXPECT_EQ(m_callback.references, 1);
  // A mode other than 0 or 1 is refused, and neither callback's count moves.
  EXPECT_EQ(m_grabber->SetCallback(&other, 2), E_INVALIDARG);
  EXPECT_EQ(other.references, 0);
  EXPECT_EQ(m_callback.references, 1) << "a refused callback changes nothing";
  // Replacing the callback releases the old one and keeps one reference to the new.
  ASSERT_EQ(m_grabber->SetCallback(&other, 0), S_OK);
  EXPECT_EQ(m_callback.references, 0);
  EXPECT_EQ(other.references, 1);

  ConnectAndRun();
  ASSERT_EQ(m_grabber->SetCallback(nullptr, 0), S_OK);
  EXPECT_EQ(other.references, 0);
  Push(RGB(9, 9, 9));
  EXPECT_TRUE(other.samples.empty());
  EXPECT_EQ(m_sink->Frames().size(), 1u) << "without a callback samples still pass";

  ASSERT_EQ(m_grabber->SetCallback(&other, 1), S_OK);
  Stop();
  // Everything that could keep the filter alive goes first: the grabber interface, then every
  // connection, then m_filter itself, after which the callback's count must be back to 0.
  m_grabber.Release();
  m_source->Output()->Disconnect();
  m_sink->Input()->Disconnect();
  PinOf(m_filter, PINDIR_INPUT)->Disconnect();
  PinOf(m_filter, PINDIR_OUTPUT)->Disconnect();
  m_filter.Release();
  EXPECT_EQ(other.references, 0) << "the grabber let its callback go as it went";
}

}  // namespace
