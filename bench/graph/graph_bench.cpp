/*
 * Registers, for every format and capture size, up to four frame-rate benchmarks: the project's
 * CFrameDecoder turning one camera frame into a bottom-up RGB24 picture, libyuv doing the same
 * conversion as a peer, a graph in which a test source pushes the frame to a sink that accepts
 * only RGB24, and a synthetic camera producing frames in that format. RegisterAll runs during
 * static initialisation through g_registered, so every benchmark exists before BENCHMARK_MAIN's
 * main parses flags and runs them. Every benchmark reports its iterations as items processed, so
 * each rate is in frames per second.
 */
#include "graph_test_filters.h"
#include "test_filters.h"
#include "test_pictures.h"

#include <qlmedia/frame_decoder.h>
#include <qlmedia/synthetic_camera.h>
#include <qlmedia/video_types.h>

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <string>
#include <vector>

namespace {

// RegisterAll compares pSubtype by address against &MEDIASUBTYPE_RGB24 and &MEDIASUBTYPE_MJPG, so
// entries must point at those globals themselves and not at copies.
struct Format {
  const char* name;
  const GUID* pSubtype;
};
const Format kFormats[] = {{"YUY2", &MEDIASUBTYPE_YUY2},
                           {"NV12", &MEDIASUBTYPE_NV12},
                           {"I420", &MEDIASUBTYPE_I420},
                           {"MJPG", &MEDIASUBTYPE_MJPG},
                           {"RGB24", &MEDIASUBTYPE_RGB24}};
// Every format is crossed with every size: 5 formats by 6 sizes gives 30 combinations.
const LONG kSizes[][2] = {{176, 144}, {320, 240}, {352, 288}, {640, 480}, {704, 576}, {1280, 720}};

// A sink that takes RGB24 and only counts.
class CNullSink : public CBaseFilter {
 public:
  CNullSink() : CBaseFilter(nullptr, GUID_NULL), m_input(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_input : nullptr; }
  IPin* Input() { return &m_input; }
  int64_t Frames() const { return m_input.m_frames; }

 private:
  class CInputPin : public CBaseInputPin {
   public:
    explicit CInputPin(CNullSink* pSink) : CBaseInputPin(pSink, &pSink->m_csFilter, nullptr, u"Input") {}
    // Only RGB24 is accepted, so for any other camera format the graph's Connect succeeds only if
    // something between the pins produces RGB24.
    HRESULT CheckMediaType(const CMediaType* pmt) override {
      return IsEqualGUID(pmt->subtype, MEDIASUBTYPE_RGB24) ? S_OK : S_FALSE;
    }
    // Only samples the base class accepts with S_OK are counted, so ThroughGraph can compare the
    // count with its iterations.
    HRESULT Receive(IMediaSample* pSample) override {
      const HRESULT hr = CBaseInputPin::Receive(pSample);
      if (hr == S_OK) ++m_frames;
      return hr;
    }
    int64_t m_frames = 0;
  };
  CInputPin m_input;
};

void Decode(benchmark::State& state, const GUID* pSubtype, LONG width, LONG height) {
  const std::vector<BYTE> frame = QuadrantFrame(*pSubtype, width, height);
  // One DIB picture: DibRowBytes(width) bytes per row times height rows.
  std::vector<BYTE> picture(size_t(DibRowBytes(width) * height));
  CFrameDecoder decoder;
  for (auto _ : state) {
    if (FAILED(decoder.Decode(*pSubtype, width, height, frame.data(), LONG(frame.size()), picture.data(), false))) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// The peer: libyuv's conversion of the same frame into the same bottom-up picture. libyuv
// has no YUY2 to RGB24 path of its own; it goes through ARGB, as a libyuv user would.
void DecodeLibyuv(benchmark::State& state, const GUID* pSubtype, LONG width, LONG height) {
  const std::vector<BYTE> frame = QuadrantFrame(*pSubtype, width, height);
  const int stride = int(DibRowBytes(width));
  std::vector<BYTE> picture(size_t(stride * height));
  std::vector<BYTE> argb(size_t(width * height * 4));
  const int w = int(width);
  const int h = int(height);
  // Chroma width rounded up; at 176 wide it is 88.
  const int cw = (w + 1) / 2;
  const BYTE* pY = frame.data();
  // In I420 the U plane starts right after the luma plane and V follows U; at 176 x 144 U begins
  // at 25344 and V at 25344 + 88 * 72 = 31680.
  const BYTE* pChroma = pY + w * h;
  // A negative height writes the rows bottom-up.
  for (auto _ : state) {
    if (IsEqualGUID(*pSubtype, MEDIASUBTYPE_I420)) {
      libyuv::I420ToRGB24(pY, w, pChroma, cw, pChroma + cw * ((h + 1) / 2), cw, picture.data(), stride, w, -h);
    } else if (IsEqualGUID(*pSubtype, MEDIASUBTYPE_NV12)) {
      libyuv::NV12ToRGB24(pY, w, pChroma, cw * 2, picture.data(), stride, w, -h);
    } else {
      libyuv::YUY2ToARGB(pY, cw * 4, argb.data(), w * 4, w, h);
      libyuv::ARGBToRGB24(argb.data(), w * 4, picture.data(), stride, w, -h);
    }
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// One frame pushed by a camera through the graph, converted where needed, to a sink.
void ThroughGraph(benchmark::State& state, const GUID* pSubtype, LONG width, LONG height) {
  const CMediaType cameraType = MakeVideoType(*pSubtype, width, height, 333333);
  CComPtr<CTestSource> pSource(CTestSource::Create({cameraType}, VideoFrameBytes(*pSubtype, width, height)));
  CComPtr<CNullSink> pSink(new CNullSink());
  CComPtr<IGraphBuilder> pGraph = MakeGraph();
  CComPtr<IMediaControl> pControl;
  pGraph.QueryInterface(IID_IMediaControl, &pControl);
  pGraph->AddFilter(pSource, u"Camera");
  pGraph->AddFilter(pSink, u"Sink");
  if (FAILED(pGraph->Connect(pSource->Output(), pSink->Input())) || FAILED(pControl->Run())) {
    state.SkipWithError("graph failed");
    return;
  }
  const std::vector<BYTE> frame = QuadrantFrame(*pSubtype, width, height);
  for (auto _ : state) pSource->Push(frame.data(), LONG(frame.size()));
  pControl->Stop();
  // Checked after Stop: any gap between frames pushed and frames received by the sink fails the
  // run.
  if (pSink->Frames() != int64_t(state.iterations())) state.SkipWithError("frames lost");
  state.SetItemsProcessed(state.iterations());
}

// A synthetic camera's frame: the scene drawn and put into the camera's format.
void SyntheticFrame(benchmark::State& state, const GUID* pSubtype, LONG width, LONG height) {
  // at(0) throws if the parsed list is empty; the format list is then replaced by the single
  // format under test.
  SyntheticCameraConfig camera = ParseTestCameras("Bench:pace=fast", nullptr).at(0);
  camera.formats = {{*pSubtype, width, height, 333333}};
  const std::shared_ptr<CCaptureDevice> pDevice = CreateSyntheticCamera(camera);
  std::vector<BYTE> buffer(size_t(VideoFrameBytes(*pSubtype, width, height)));
  pDevice->Start(camera.formats[0]);
  for (auto _ : state) {
    LONG cbFrame = 0;
    if (pDevice->ReadFrame(buffer.data(), LONG(buffer.size()), &cbFrame) != S_OK) {
      state.SkipWithError("no frame");
      break;
    }
  }
  pDevice->Stop();
  state.SetItemsProcessed(state.iterations());
}

int RegisterAll() {
  for (const Format& format : kFormats) {
    for (const LONG* size : kSizes) {
      const std::string suffix =
          std::string(format.name) + "/" + std::to_string(size[0]) + "x" + std::to_string(size[1]);
      // RGB24 gets no Decode benchmark and neither RGB24 nor MJPG a libyuv one, so 24 Decode, 18
      // DecodeLibyuv, 30 Graph and 30 SyntheticCamera benchmarks are registered.
      if (format.pSubtype != &MEDIASUBTYPE_RGB24) {
        benchmark::RegisterBenchmark(("Decode/" + suffix).c_str(), Decode, format.pSubtype, size[0], size[1]);
      }
      if (format.pSubtype != &MEDIASUBTYPE_RGB24 && format.pSubtype != &MEDIASUBTYPE_MJPG) {
        benchmark::RegisterBenchmark(("DecodeLibyuv/" + suffix).c_str(), DecodeLibyuv, format.pSubtype, size[0],
                                     size[1]);
      }
      benchmark::RegisterBenchmark(("Graph/" + suffix).c_str(), ThroughGraph, format.pSubtype, size[0], size[1]);
      benchmark::RegisterBenchmark(("SyntheticCamera/" + suffix).c_str(), SyntheticFrame, format.pSubtype, size[0],
                                   size[1]);
    }
  }
  return 0;
}
const int g_registered = RegisterAll();

}  // namespace

BENCHMARK_MAIN();
