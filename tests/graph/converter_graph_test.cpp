// The graph's Connect puts the video converter between a camera that sends a camera
// format and a filter that takes only RGB24, and frames arrive converted.
#include "graph_test_filters.h"
#include "test_filters.h"
#include "test_pictures.h"

#include <qlmedia/frame_decoder.h>
#include <qlmedia/video_converter.h>
#include <qlmedia/video_types.h>

#include <gtest/gtest.h>

namespace {

constexpr LONG kSize = kQuadrantPictureSize;

// For each camera format, Connect must add the converter as a third filter, and the sink must
// connect as RGB24 at the same size and interval. A pushed frame must then arrive as
// CFrameDecoder's output.
TEST(ConverterGraph, ConnectInsertsTheConverterForEachCameraFormat) {
  const GUID* const formats[] = {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_NV12, &MEDIASUBTYPE_I420, &MEDIASUBTYPE_MJPG};
  for (const GUID* pSubtype : formats) {
    CComPtr<IGraphBuilder> pGraph = MakeGraph();
    CComPtr<IMediaControl> pControl;
    ASSERT_EQ(pGraph.QueryInterface(IID_IMediaControl, &pControl), S_OK);
    const CMediaType cameraType = MakeVideoType(*pSubtype, kSize, kSize, 333333);
    // The source's frame size comes from VideoFrameBytes for the format.
    CComPtr<CTestSource> pSource(CTestSource::Create({cameraType}, VideoFrameBytes(*pSubtype, kSize, kSize)));
    CComPtr<CRecordingSink> pSink(CRecordingSink::Create({MEDIASUBTYPE_RGB24}));
    ASSERT_EQ(pGraph->AddFilter(pSource, u"Camera"), S_OK);
    ASSERT_EQ(pGraph->AddFilter(pSink, u"Sink"), S_OK);

    ASSERT_EQ(pGraph->Connect(pSource->Output(), pSink->Input()), S_OK);
    const std::vector<CComPtr<IBaseFilter>> filters = GraphFilters(pGraph);
    ASSERT_EQ(filters.size(), 3u);
    CLSID clsid = GUID_NULL;
    // filters[2] is taken to be the converter, by the order in which GraphFilters lists them.
    filters[2]->GetClassID(&clsid);
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_VideoConverter));
    EXPECT_EQ(FilterName(filters[2]), u"Video Converter");
    EXPECT_TRUE(CMediaType(pSink->ConnectionType()) == MakeVideoType(MEDIASUBTYPE_RGB24, kSize, kSize, 333333));

    ASSERT_EQ(pControl->Run(), S_OK);
    const std::vector<BYTE> frame = QuadrantFrame(*pSubtype);
    ASSERT_EQ(pSource->Push(frame.data(), LONG(frame.size())), S_OK);
    // Checked straight after Push, so the frame must reach the sink before Push returns.
    ASSERT_EQ(pSink->FrameCount(), 1u);
    std::vector<BYTE> expected(size_t(DibRowBytes(kSize) * kSize));
    CFrameDecoder decoder;
    // The converter's output must equal what CFrameDecoder makes of the same bytes in a DIB-sized
    // buffer.
    ASSERT_EQ(decoder.Decode(*pSubtype, kSize, kSize, frame.data(), LONG(frame.size()), expected.data(), false), S_OK);
    EXPECT_EQ(pSink->Frame(0), expected);

    // A damaged frame is dropped and the stream goes on.
    const std::vector<BYTE> damaged(frame.begin(), frame.begin() + long(frame.size() / 4));
    EXPECT_EQ(pSource->Push(damaged.data(), LONG(damaged.size())), S_OK);
    EXPECT_EQ(pSource->Push(frame.data(), LONG(frame.size())), S_OK);
    EXPECT_EQ(pSink->FrameCount(), 2u);
    ASSERT_EQ(pControl->Stop(), S_OK);
  }
}

// An RGB24 camera suits the sink as it is: no third filter is added, and the sink's input connects
// straight to the source's output.
TEST(ConverterGraph, RgbCameraConnectsDirectly) {
  CComPtr<IGraphBuilder> pGraph = MakeGraph();
  const CMediaType rgb = MakeVideoType(MEDIASUBTYPE_RGB24, kSize, kSize, 333333);
  CComPtr<CTestSource> pSource(CTestSource::Create({rgb}, VideoFrameBytes(MEDIASUBTYPE_RGB24, kSize, kSize)));
  CComPtr<CRecordingSink> pSink(CRecordingSink::Create({MEDIASUBTYPE_RGB24}));
  ASSERT_EQ(pGraph->AddFilter(pSource, u"Camera"), S_OK);
  ASSERT_EQ(pGraph->AddFilter(pSink, u"Sink"), S_OK);
  ASSERT_EQ(pGraph->Connect(pSource->Output(), pSink->Input()), S_OK);
  EXPECT_EQ(GraphFilters(pGraph).size(), 2u);
  EXPECT_EQ(Peer(pSink->Input()).p(), pSource->Output());
}

}  // namespace
