// The frame grabber's callback: its identity, and which frames reach the frame handler.
#include <grabber_cb.h>

#include <qlmedia/media_errors.h>
#include <qlmedia/video_info.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An interface the callback does not answer for, so QueryInterface must return E_NOTIMPL and null
// for it.
constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The frame handler's stand-in: records what it was given.
struct Received {
  BYTE* pBuffer;
  LONG lLength;
};
// The frames handed to RecordFrame. The vector is cleared in SetUp and again before each case, so
// its size counts the handler calls for one BufferCB call.
std::vector<Received> g_received;
void RecordFrame(BYTE* pBuffer, LONG lLength) { g_received.push_back({pBuffer, lLength}); }

class GrabberCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    // RecordFrame becomes the global frame handler for each test. TearDown removes it and resets
    // g_mtGrabber, so no media type carries over into the next test.
    g_pfnFrameSample = RecordFrame;
  }
  void TearDown() override {
    g_pfnFrameSample = nullptr;
    g_mtGrabber = AM_MEDIA_TYPE{};
  }

  // g_mtGrabber as a grabber connected with this type would leave it.
  void Connect(const GUID& majortype, const GUID& formattype, ULONG cbFormat, bool withBlock = true) {
    // The zeroed format block lives in m_format, and pbFormat points into it. It must stay alive
    // while BufferCB reads it, and the next Connect replaces it.
    m_format.assign(cbFormat, 0);
    g_mtGrabber = AM_MEDIA_TYPE{};
    g_mtGrabber.majortype = majortype;
    g_mtGrabber.subtype = MEDIASUBTYPE_RGB24;
    g_mtGrabber.formattype = formattype;
    g_mtGrabber.cbFormat = cbFormat;
    // pbFormat is null when withBlock is false or cbFormat is zero. These give the cases "a size
    // without a block" and "no type yet".
    g_mtGrabber.pbFormat = withBlock && cbFormat ? m_format.data() : nullptr;
  }

  std::vector<BYTE> m_format;
  // A 352 x 288 RGB24 frame filled with 0x5A. The last check of the first test compares against
  // this fill to show that BufferCB never wrote into the frame.
  std::vector<BYTE> m_frame = std::vector<BYTE>(352 * 288 * 3, 0x5A);
};

TEST_F(GrabberCallbackTest, OnlyVideoWithAVideoInfoBlockReachesTheHandler) {
  // By these cases, 88 bytes of FORMAT_VideoInfo is the least accepted: 87 is refused and 100
  // passes. FORMAT_VideoInfo2, other major types and missing blocks are refused with
  // VFW_E_INVALIDMEDIATYPE.
  const struct {
    const char* what;
    GUID majortype;
    GUID formattype;
    ULONG cbFormat;
    bool withBlock;
    HRESULT want;
  } cases[] = {
      {"RGB24 video with its video-info block", MEDIATYPE_Video, FORMAT_VideoInfo, 88, true, S_OK},
      {"a block longer than the header", MEDIATYPE_Video, FORMAT_VideoInfo, 88 + 12, true, S_OK},
      {"the second video-info form", MEDIATYPE_Video, FORMAT_VideoInfo2, 112, true, VFW_E_INVALIDMEDIATYPE},
      {"audio", MEDIATYPE_Audio, FORMAT_VideoInfo, 88, true, VFW_E_INVALIDMEDIATYPE},
      {"no format type", MEDIATYPE_Video, GUID_NULL, 88, true, VFW_E_INVALIDMEDIATYPE},
      {"a block one byte short", MEDIATYPE_Video, FORMAT_VideoInfo, 87, true, VFW_E_INVALIDMEDIATYPE},
      {"a size without a block", MEDIATYPE_Video, FORMAT_VideoInfo, 88, false, VFW_E_INVALIDMEDIATYPE},
      {"no type yet (before the first build)", GUID_NULL, GUID_NULL, 0, false, VFW_E_INVALIDMEDIATYPE},
  };
  for (const auto& c : cases) {
    g_received.clear();
    Connect(c.majortype, c.formattype, c.cbFormat, c.withBlock);
    EXPECT_EQ(g_GrabberCB.BufferCB(0.04, m_frame.data(), static_cast<LONG>(m_frame.size())), c.want) << c.what;
    // A refused media type drops the frame. Exactly one handler call follows S_OK, and none follow
    // a failure.
    EXPECT_EQ(g_received.size(), SUCCEEDED(c.want) ? 1u : 0u) << c.what;
  }
  EXPECT_EQ(m_frame, std::vector<BYTE>(m_frame.size(), 0x5A)) << "the buffer is only read";
}

TEST_F(GrabberCallbackTest, SubtypeAndFrameSizeAreNotTested) {
  Connect(MEDIATYPE_Video, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER));
  g_mtGrabber.subtype = GUID_NULL;
  // The block says 640 x 480; the frame handler decides what a frame of this length is.
  reinterpret_cast<VIDEOINFOHEADER*>(m_format.data())->bmiHeader.biWidth = 640;
  // A null subtype and a 640-wide header with only 100 bytes still give S_OK. The subtype and the
  // frame size play no part in the decision.
  EXPECT_EQ(g_GrabberCB.BufferCB(1.0, m_frame.data(), 100), S_OK);
  ASSERT_EQ(g_received.size(), 1u);
  // The handler gets the caller's own buffer pointer and length, not a copy.
  EXPECT_EQ(g_received[0].pBuffer, m_frame.data());
  EXPECT_EQ(g_received[0].lLength, 100);
}

TEST_F(GrabberCallbackTest, EachFrameReachesTheHandlerWithItsBufferAndLength) {
  Connect(MEDIATYPE_Video, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER));
  std::vector<BYTE> small(176 * 144 * 3);
  EXPECT_EQ(g_GrabberCB.BufferCB(0.0, m_frame.data(), static_cast<LONG>(m_frame.size())), S_OK);
  EXPECT_EQ(g_GrabberCB.BufferCB(0.1, small.data(), static_cast<LONG>(small.size())), S_OK);
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[0].pBuffer, m_frame.data());
  EXPECT_EQ(g_received[0].lLength, 352 * 288 * 3);
  EXPECT_EQ(g_received[1].pBuffer, small.data());
  EXPECT_EQ(g_received[1].lLength, 176 * 144 * 3);

  // With no handler installed the frame is dropped, and the call still succeeds.
  g_pfnFrameSample = nullptr;
  EXPECT_EQ(g_GrabberCB.BufferCB(0.2, m_frame.data(), static_cast<LONG>(m_frame.size())), S_OK);
  EXPECT_EQ(g_received.size(), 2u);
}

TEST_F(GrabberCallbackTest, OneUncountedObjectAnswersForTheCallbackInterface) {
  const struct {
    const char* what;
    IID iid;
    HRESULT want;
  } cases[] = {
      {"IUnknown", IID_IUnknown, S_OK},
      {"ISampleGrabberCB", IID_ISampleGrabberCB, S_OK},
      {"a callback that reads the sample's own data", IID_ISampleGrabberCBReadsBuffer, S_OK},
      {"IDispatch", IID_IDispatch, E_NOTIMPL},
      {"IBaseFilter", IID_IBaseFilter, E_NOTIMPL},
  };
  for (const auto& c : cases) {
    // out starts at 1 so the test can see that it is overwritten: with &g_GrabberCB as
    // ISampleGrabberCB on success, and with null on failure.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(g_GrabberCB.QueryInterface(c.iid, &out), c.want) << c.what;
    EXPECT_EQ(out, SUCCEEDED(c.want) ? static_cast<ISampleGrabberCB*>(&g_GrabberCB) : nullptr) << c.what;
  }
  // A null out pointer is refused with E_POINTER.
  EXPECT_EQ(g_GrabberCB.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  for (int i = 0; i < 3; ++i) {
    // AddRef answers 1 and Release answers 2 on every round, so the returned values reflect no
    // reference count.
    EXPECT_EQ(g_GrabberCB.AddRef(), 1u);
    EXPECT_EQ(g_GrabberCB.Release(), 2u);
  }
  // SampleCB is refused, so only BufferCB delivers frames.
  EXPECT_EQ(g_GrabberCB.SampleCB(0.0, nullptr), E_NOTIMPL);
}

}  // namespace
