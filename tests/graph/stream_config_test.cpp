/*
 * Checks a camera source's output pin through IAMStreamConfig: the capabilities it lists for a
 * given synthetic camera configuration, how SetFormat narrows the media types the pin enumerates,
 * and when SetFormat is refused. Each test sets the camera environment before it binds device 0,
 * so the environment object must exist first. The FormatSelection fixture builds a camera source,
 * a recording sink that accepts RGB24 and a graph as members, and SetUp adds both filters to the
 * graph. The tests then connect, run and stop the graph themselves.
 */
#include "graph_test_filters.h"
#include "test_cameras.h"

#include <qlmedia/media_errors.h>
#include <qlmedia/stream_config.h>
#include <qlmedia/video_types.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One capability's frame size and subtype. pSubtype points at one of the MEDIASUBTYPE constants so
// that subtypes compare by pointer; it is null when Capabilities does not recognise the subtype,
// and Offered and CurrentFormat always leave it null.
struct Size {
  LONG width;
  LONG height;
  const GUID* pSubtype;
};

CComPtr<IAMStreamConfig> StreamConfigOf(IPin* pPin) {
  CComPtr<IAMStreamConfig> pConfig;
  // The raw pin is wrapped only to query it; if the query fails, the EXPECT records it and a null
  // pointer is returned.
  EXPECT_EQ(CComPtr<IPin>(pPin).QueryInterface(IID_IAMStreamConfig, &pConfig), S_OK);
  return pConfig;
}

std::vector<Size> Capabilities(IAMStreamConfig* pConfig) {
  std::vector<Size> sizes;
  int count = 0;
  int size = 0;
  EXPECT_EQ(pConfig->GetNumberOfCapabilities(&count, &size), S_OK);
  // GetStreamCaps below writes into a VIDEO_STREAM_CONFIG_CAPS, so the pin must report exactly
  // that size.
  EXPECT_EQ(size, int(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    EXPECT_EQ(pConfig->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    const VIDEOINFOHEADER* pvih = VideoInfoOf(*pmt);
    EXPECT_TRUE(IsEqualGUID(caps.guid, FORMAT_VideoInfo));
    EXPECT_TRUE(IsEqualGUID(pmt->majortype, MEDIATYPE_Video));
    // The caps block must agree with its own media type in width, height and minimum frame
    // interval, and the image size must be what VideoFrameBytes gives for the subtype.
    EXPECT_EQ(caps.InputSize.cx, pvih->bmiHeader.biWidth);
    EXPECT_EQ(caps.InputSize.cy, pvih->bmiHeader.biHeight);
    EXPECT_EQ(caps.MinFrameInterval, pvih->AvgTimePerFrame);
    EXPECT_EQ(LONG(pvih->bmiHeader.biSizeImage),
              VideoFrameBytes(pmt->subtype, pvih->bmiHeader.biWidth, pvih->bmiHeader.biHeight));
    const GUID* const known[] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_NV12, &MEDIASUBTYPE_I420,
                                 &MEDIASUBTYPE_MJPG};
    // The subtype becomes the address of its matching constant so EXPECT_EQ can compare pointers;
    // an unknown subtype stays null and so differs from any expected entry.
    const GUID* pSubtype = nullptr;
    for (const GUID* p : known) {
      if (IsEqualGUID(*p, pmt->subtype)) pSubtype = p;
    }
    sizes.push_back({pvih->bmiHeader.biWidth, pvih->bmiHeader.biHeight, pSubtype});
    // The media type from GetStreamCaps belongs to the caller and is freed on each pass.
    DeleteMediaType(pmt);
  }
  return sizes;
}

TEST(StreamConfig, CapabilitiesFollowTheFormatTable) {
  struct Case {
    const char* pCamera;
    std::vector<Size> sizes;
  };
  // Default lists five RGB24 sizes, smallest first; the Mixed camera lists its formats in the
  // order the text gives them, with YUYV reported as MEDIASUBTYPE_YUY2.
  const Case cases[] = {
      {"Default",
       {{176, 144, &MEDIASUBTYPE_RGB24},
        {320, 240, &MEDIASUBTYPE_RGB24},
        {352, 288, &MEDIASUBTYPE_RGB24},
        {640, 480, &MEDIASUBTYPE_RGB24},
        {704, 576, &MEDIASUBTYPE_RGB24}}},
      {"Mixed:formats=640x480/MJPG+352x288/YUYV+320x240/NV12+176x144/I420",
       {{640, 480, &MEDIASUBTYPE_MJPG},
        {352, 288, &MEDIASUBTYPE_YUY2},
        {320, 240, &MEDIASUBTYPE_NV12},
        {176, 144, &MEDIASUBTYPE_I420}}},
  };
  for (const Case& c : cases) {
    // The environment lives only for this pass, so each case's camera text is restored before the
    // next case sets its own.
    CTestCameras cameras(c.pCamera);
    CComPtr<IBaseFilter> pSource = BindCamera(0);
    ASSERT_TRUE(pSource);
    CComPtr<IAMStreamConfig> pConfig = StreamConfigOf(PinOf(pSource, PINDIR_OUTPUT));
    const std::vector<Size> sizes = Capabilities(pConfig);
    ASSERT_EQ(sizes.size(), c.sizes.size()) << c.pCamera;
    for (size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_EQ(sizes[i].width, c.sizes[i].width) << c.pCamera << " " << i;
      EXPECT_EQ(sizes[i].height, c.sizes[i].height) << c.pCamera << " " << i;
      EXPECT_EQ(sizes[i].pSubtype, c.sizes[i].pSubtype) << c.pCamera << " " << i;
    }
    AM_MEDIA_TYPE* pmt = nullptr;
    BYTE caps[sizeof(VIDEO_STREAM_CONFIG_CAPS)];
    // One past the last index gives S_FALSE and leaves pmt null; a negative index gives
    // E_INVALIDARG.
    EXPECT_EQ(pConfig->GetStreamCaps(int(sizes.size()), &pmt, caps), S_FALSE);
    EXPECT_EQ(pmt, nullptr);
    EXPECT_EQ(pConfig->GetStreamCaps(-1, &pmt, caps), E_INVALIDARG);
  }
}

class FormatSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    // m_pSource is bound by a member initializer before SetUp runs; the ASSERT stops the test here
    // when no camera bound.
    ASSERT_TRUE(m_pSource);
    m_pCapture = PinOf(m_pSource, PINDIR_OUTPUT);
    m_pConfig = StreamConfigOf(m_pCapture);
    ASSERT_EQ(m_pGraph->AddFilter(m_pSource, u"Capture Source"), S_OK);
    ASSERT_EQ(m_pGraph->AddFilter(m_pSink, u"Sink"), S_OK);
  }

  // The size the pin would connect with now, and how many types it offers.
  Size Offered(int* pCount) {
    CComPtr<IEnumMediaTypes> pEnum;
    EXPECT_EQ(m_pCapture->EnumMediaTypes(&pEnum), S_OK);
    AM_MEDIA_TYPE* pmt = nullptr;
    // When the pin offers no types, the result stays 0 by 0 and the count 0.
    Size first{0, 0, nullptr};
    *pCount = 0;
    while (pEnum->Next(1, &pmt, nullptr) == S_OK) {
      if ((*pCount)++ == 0)
        first = {VideoInfoOf(*pmt)->bmiHeader.biWidth, VideoInfoOf(*pmt)->bmiHeader.biHeight, nullptr};
      DeleteMediaType(pmt);
    }
    return first;
  }

  Size CurrentFormat() {
    AM_MEDIA_TYPE* pmt = nullptr;
    EXPECT_EQ(m_pConfig->GetFormat(&pmt), S_OK);
    const Size size{VideoInfoOf(*pmt)->bmiHeader.biWidth, VideoInfoOf(*pmt)->bmiHeader.biHeight, nullptr};
    DeleteMediaType(pmt);
    return size;
  }

  // Declared before m_pSource so the environment is set when BindCamera runs in the next
  // initializer; moving it below would bind against a different device set.
  CTestCameras m_cameras{"Desk Camera:pace=fast"};
  CComPtr<IBaseFilter> m_pSource = BindCamera(0);
  CComPtr<CRecordingSink> m_pSink{CRecordingSink::Create({MEDIASUBTYPE_RGB24})};
  CComPtr<IGraphBuilder> m_pGraph = MakeGraph();
  CComPtr<IPin> m_pCapture;
  CComPtr<IAMStreamConfig> m_pConfig;
};

TEST_F(FormatSelection, SetFormatNarrowsWhatThePinOffers) {
  int count = 0;
  EXPECT_EQ(Offered(&count).width, 176);
  // Before any SetFormat the pin offers all five default sizes and GetFormat reports the first,
  // 176 wide.
  EXPECT_EQ(count, 5);
  EXPECT_EQ(CurrentFormat().width, 176);

  CMediaType cif = MakeVideoType(MEDIASUBTYPE_RGB24, 352, 288, 333333);
  ASSERT_EQ(m_pConfig->SetFormat(&cif), S_OK);
  EXPECT_EQ(Offered(&count).width, 352);
  // After SetFormat the pin enumerates only the chosen type, so the count drops from 5 to 1.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(CurrentFormat().height, 288);

  ASSERT_EQ(m_pGraph->Connect(m_pCapture, m_pSink->Input()), S_OK);
  const CMediaType connected = m_pSink->ConnectionType();
  const VIDEOINFOHEADER* pConnected = VideoInfoOf(connected);
  EXPECT_EQ(pConnected->bmiHeader.biWidth, 352);
  EXPECT_EQ(pConnected->bmiHeader.biHeight, 288);

  // SetFormat(nullptr) clears the choice, but only once both ends are disconnected; then the five
  // types return.
  ASSERT_EQ(m_pConfig->SetFormat(nullptr), VFW_E_ALREADY_CONNECTED);
  ASSERT_EQ(m_pGraph->Disconnect(m_pCapture), S_OK);
  ASSERT_EQ(m_pGraph->Disconnect(m_pSink->Input()), S_OK);
  ASSERT_EQ(m_pConfig->SetFormat(nullptr), S_OK);
  EXPECT_EQ(Offered(&count).width, 176);
  EXPECT_EQ(count, 5);
}

TEST_F(FormatSelection, RefusesFormatsItDoesNotHave) {
  struct Case {
    const char* name;
    CMediaType mt;
  };
  CMediaType audio(MEDIATYPE_Audio);
  // Each case differs from an offered format in one respect: size, subtype, row order, or a
  // non-video type with no format block.
  const Case cases[] = {
      {"size not offered", MakeVideoType(MEDIASUBTYPE_RGB24, 800, 600, 333333)},
      {"subtype not offered", MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240, 333333)},
      {"top-down rows", MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 333333, true)},
      {"no format block", audio},
  };
  for (const Case& c : cases) {
    CMediaType mt = c.mt;
    EXPECT_EQ(m_pConfig->SetFormat(&mt), VFW_E_INVALIDMEDIATYPE) << c.name;
    EXPECT_NE(m_pCapture->QueryAccept(&mt), S_OK) << c.name;
  }
  // The refused calls leave the current format at the first default size.
  EXPECT_EQ(CurrentFormat().width, 176);
}

TEST_F(FormatSelection, TheConnectedFormatStaysWhileConnected) {
  CMediaType vga = MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 333333);
  ASSERT_EQ(m_pConfig->SetFormat(&vga), S_OK);
  ASSERT_EQ(m_pGraph->Connect(m_pCapture, m_pSink->Input()), S_OK);
  // The same format again is fine; another one is not.
  EXPECT_EQ(m_pConfig->SetFormat(&vga), S_OK);
  CMediaType qcif = MakeVideoType(MEDIASUBTYPE_RGB24, 176, 144, 333333);
  EXPECT_EQ(m_pConfig->SetFormat(&qcif), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(CurrentFormat().width, 640);

  CComPtr<IMediaControl> pControl;
  ASSERT_EQ(m_pGraph.QueryInterface(IID_IMediaControl, &pControl), S_OK);
  ASSERT_EQ(pControl->Run(), S_OK);
  // While the graph runs, even the already connected format is refused.
  EXPECT_EQ(m_pConfig->SetFormat(&vga), VFW_E_NOT_STOPPED);
  ASSERT_TRUE(m_pSink->WaitForFrames(1));
  // 640 * 480 * 3 = 921600 bytes: RGB24 has three bytes a pixel, and a 1920-byte row needs no
  // padding.
  EXPECT_EQ(m_pSink->LastFrame().size(), size_t(640 * 480 * 3));
  ASSERT_EQ(pControl->Stop(), S_OK);
}

}  // namespace
