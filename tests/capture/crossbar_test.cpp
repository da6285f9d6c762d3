/*
 * Checks CCrossbar, which starts at a capture filter's analog-video input pin, walks upstream
 * through crossbar filters, lists the video connectors that can reach that pin and routes a chosen
 * one. Each test builds crossbars whose routing callback records every route in m_log. It connects
 * them in front of a one-pin capture filter, then compares input names, route logs and results.
 * Input indices given to CCrossbar count only the offered video connectors, not the crossbars' own
 * pin numbers.
 */
#include "crossbar.h"

#include "graph_test_filters.h"

#include <qlmedia/crossbar_filter.h>
#include <qlmedia/pin_category.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pins come out in creation order, so position counts the inputs first, then the outputs.
CComPtr<IPin> PinOf(IBaseFilter* pFilter, int position) {
  CComPtr<IEnumPins> pEnum;
  EXPECT_EQ(pFilter->EnumPins(&pEnum), S_OK);
  pEnum->Skip(ULONG(position));
  CComPtr<IPin> pPin;
  EXPECT_EQ(pEnum->Next(1, &pPin, nullptr), S_OK) << position;
  return pPin;
}

std::vector<std::string> InputNames(CCrossbar& crossbar) {
  // Starting at -1 means a count that fails to be written leaves the list empty.
  int count = -1;
  EXPECT_EQ(crossbar.GetInputCount(&count), S_OK);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[MAX_PATH] = {};
    EXPECT_EQ(crossbar.GetInputName(i, name, sizeof name), S_OK);
    names.push_back(name);
  }
  return names;
}

// Crossbars in a graph in front of a capture filter's analog-video input pin; every
// Route is written to one log as "crossbar:output<-input".
class CrossbarTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(m_pGraph->AddFilter(m_pCapture, u"Capture Source"), S_OK); }

  // A crossbar named in the log, added to the graph; its pins are inputs then outputs.
  CComPtr<IBaseFilter> AddCrossbar(const std::string& name, std::vector<CrossbarPin> inputs,
                                   std::vector<CrossbarPin> outputs) {
    CComPtr<IBaseFilter> pFilter;
    // Every output starts unrouted at -1, so routes appear in the log only when RouteInput makes
    // them.
    const std::vector<LONG> routes(outputs.size(), -1);
    EXPECT_EQ(CreateCrossbarFilter(
                  std::move(inputs), std::move(outputs), routes,
                  [this, name](LONG out, LONG in) {
                    m_log.push_back(name + ":" + std::to_string(out) + "<-" + std::to_string(in));
                    // A crossbar named in m_failing logs each route and then refuses it with
                    // E_ACCESSDENIED.
                    return m_failing == name ? E_ACCESSDENIED : S_OK;
                  },
                  IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)),
              S_OK);
    // The graph name is the log name widened one char at a time, which suits the ASCII names used
    // here.
    EXPECT_EQ(m_pGraph->AddFilter(pFilter, std::u16string(name.begin(), name.end()).c_str()), S_OK);
    return pFilter;
  }

  void Connect(IPin* pOut, IPin* pIn) { ASSERT_EQ(m_pGraph->ConnectDirect(pOut, pIn, nullptr), S_OK); }

  IPin* AnalogIn() { return m_pCapture->Pin(0); }

  CComPtr<IGraphBuilder> m_pGraph = MakeGraph();
  CComPtr<CPinTableFilter> m_pCapture = CPinTableFilter::Create(
      {{PINDIR_INPUT, u"Analog Video In", &PIN_CATEGORY_ANALOGVIDEOIN, {MakeType(MEDIATYPE_AnalogVideo)}}});
  std::vector<std::string> m_log;
  std::string m_failing;  // the crossbar whose routes fail
};

TEST_F(CrossbarTest, OneCrossbarOffersItsVideoInputsNotItsAudio) {
  // Each pin's second field is the index of its related pin. The three video inputs point at audio
  // input 3, and the video decoder output points at audio decoder output 1.
  CComPtr<IBaseFilter> pCrossbar = AddCrossbar(
      "X",
      {{PhysConn_Video_Tuner, 3}, {PhysConn_Video_Composite, 3}, {PhysConn_Video_SVideo, 3}, {PhysConn_Audio_Line, 0}},
      {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}});
  // Pin 4 is the video decoder output, since the four inputs come first.
  Connect(PinOf(pCrossbar, 4), AnalogIn());
  CCrossbar crossbar(AnalogIn());
  EXPECT_EQ(InputNames(crossbar), (std::vector<std::string>{"Video Tuner", "Video Composite", "Video SVideo"}));

  // Each path routes its video input and the audio that goes with it.
  EXPECT_EQ(crossbar.RouteInput(1), S_OK);
  // Input 2 is S-Video: output 0 takes it, and audio output 1 takes input 3 alongside it.
  EXPECT_EQ(crossbar.RouteInput(2), S_OK);
  EXPECT_EQ(m_log, (std::vector<std::string>{"X:0<-1", "X:1<-3", "X:0<-2", "X:1<-3"}));
  m_log.clear();
  // Only three inputs are offered, so 3 and -1 are out of range and route nothing.
  EXPECT_EQ(crossbar.RouteInput(3), E_FAIL);
  EXPECT_EQ(crossbar.RouteInput(-1), E_FAIL);
  EXPECT_TRUE(m_log.empty());
}

TEST_F(CrossbarTest, AnInputThatCannotReachTheOutputIsNotOffered) {
  // Composite is built with false as its third field, and the expected names leave it out. The -1
  // related fields give no audio to follow.
  CComPtr<IBaseFilter> pCrossbar =
      AddCrossbar("X", {{PhysConn_Video_Tuner, -1}, {PhysConn_Video_Composite, -1, false}, {PhysConn_Video_SVideo, -1}},
                  {{PhysConn_Video_VideoDecoder, -1}});
  Connect(PinOf(pCrossbar, 3), AnalogIn());
  CCrossbar crossbar(AnalogIn());
  EXPECT_EQ(InputNames(crossbar), (std::vector<std::string>{"Video Tuner", "Video SVideo"}));
  // No related audio on either side: video only.
  EXPECT_EQ(crossbar.RouteInput(1), S_OK);
  // Offered input 1 is S-Video, crossbar input 2, because Composite was skipped.
  EXPECT_EQ(m_log, (std::vector<std::string>{"X:0<-2"}));
}

TEST_F(CrossbarTest, NoCrossbarInFrontGivesNoInputs) {
  struct Case {
    const char* name;
    bool bConnectToOther;
  };
  // The first case leaves the analog input unconnected; the second connects a plain filter with no
  // crossbar behind it.
  for (const Case& c : {Case{"input not connected", false}, Case{"input fed by another filter", true}}) {
    CComPtr<CPinTableFilter> pOther;
    if (c.bConnectToOther) {
      pOther = CPinTableFilter::Create({{PINDIR_OUTPUT, u"Out", nullptr, {MakeType(MEDIATYPE_AnalogVideo)}}});
      ASSERT_EQ(m_pGraph->AddFilter(pOther, u"Tuner"), S_OK);
      Connect(pOther->Pin(0), AnalogIn());
    }
    CCrossbar crossbar(AnalogIn());
    int count = -1;
    EXPECT_EQ(crossbar.GetInputCount(&count), S_OK);
    EXPECT_EQ(count, 0) << c.name;
    char name[16] = "unchanged";
    // With nothing offered, index 0 is out of range for naming and routing alike.
    EXPECT_EQ(crossbar.GetInputName(0, name, sizeof name), E_FAIL) << c.name;
    EXPECT_EQ(crossbar.RouteInput(0), E_FAIL) << c.name;
    // A null count pointer gets E_POINTER rather than E_FAIL.
    EXPECT_EQ(crossbar.GetInputCount(nullptr), E_POINTER);
  }
}

// Crossbar A feeds input 0 of crossbar B, which feeds the capture source:
//   A: Tuner, Composite -> Decoder;  B: Composite (from A), S-Video -> Decoder.
TEST_F(CrossbarTest, TwoLevelsGiveOnePathPerConnector) {
  CComPtr<IBaseFilter> pUpper = AddCrossbar("A", {{PhysConn_Video_Tuner, -1}, {PhysConn_Video_Composite, -1}},
                                            {{PhysConn_Video_VideoDecoder, -1}});
  CComPtr<IBaseFilter> pLower = AddCrossbar("B", {{PhysConn_Video_Composite, -1}, {PhysConn_Video_SVideo, -1}},
                                            {{PhysConn_Video_VideoDecoder, -1}});
  // A's output, pin 2, feeds B's input 0, and B's output feeds the capture filter.
  Connect(PinOf(pUpper, 2), PinOf(pLower, 0));
  Connect(PinOf(pLower, 2), AnalogIn());
  CCrossbar crossbar(AnalogIn());
  // A's two connectors take the place of B's input 0, so there are three paths: Tuner and
  // Composite through A, and S-Video straight from B.
  EXPECT_EQ(InputNames(crossbar), (std::vector<std::string>{"Video Tuner", "Video Composite", "Video SVideo"}));

  struct Case {
    int input;
    std::vector<std::string> routes;  // from the connector towards the capture source
  };
  const Case cases[] = {
      {0, {"A:0<-0", "B:0<-0"}},
      {1, {"A:0<-1", "B:0<-0"}},
      {2, {"B:0<-1"}},
  };
  for (const Case& c : cases) {
    m_log.clear();
    // Routes are logged from the connector's crossbar towards the capture filter, upstream first.
    EXPECT_EQ(crossbar.RouteInput(c.input), S_OK) << c.input;
    EXPECT_EQ(m_log, c.routes) << c.input;
  }
  // Every link is routed even when one fails; the result is the last video route's.
  m_failing = "A";
  m_log.clear();
  // A's refusal is logged, but the result is B's S_OK because B's route is made last.
  EXPECT_EQ(crossbar.RouteInput(0), S_OK);
  EXPECT_EQ(m_log.size(), 2u);
  m_failing = "B";
  m_log.clear();
  EXPECT_EQ(crossbar.RouteInput(1), E_ACCESSDENIED);
  EXPECT_EQ(m_log, (std::vector<std::string>{"A:0<-1", "B:0<-0"}));
}

TEST_F(CrossbarTest, PathsHoldTheirCrossbarsUntilFreed) {
  CComPtr<IBaseFilter> pCrossbar = AddCrossbar("X", {{PhysConn_Video_Tuner, -1}, {PhysConn_Video_Composite, -1}},
                                               {{PhysConn_Video_VideoDecoder, -1}});
  Connect(PinOf(pCrossbar, 2), AnalogIn());
  // A balanced AddRef and Release returns the current reference count without changing it.
  auto references = [&]() {
    pCrossbar->AddRef();
    return pCrossbar->Release();
  };
  const ULONG before = references();
  {
    CCrossbar crossbar(AnalogIn());
    // The two offered inputs give two paths, and each holds a reference on X until the CCrossbar
    // is destroyed.
    EXPECT_EQ(references(), before + 2);
  }
  EXPECT_EQ(references(), before);
}

TEST_F(CrossbarTest, NamesAreCutToTheBuffer) {
  CComPtr<IBaseFilter> pCrossbar =
      AddCrossbar("X", {{PhysConn_Video_Composite, -1}, {14, -1}}, {{PhysConn_Video_VideoDecoder, -1}});
  Connect(PinOf(pCrossbar, 2), AnalogIn());
  CCrossbar crossbar(AnalogIn());
  struct Case {
    int input;
    int size;
    HRESULT result;
    std::string name;
  };
  // The size counts the terminating zero. 16 fits "Video Composite" exactly, 15 keeps 14
  // characters, 1 gives an empty string, and 0 fails without writing.
  const Case cases[] = {
      {0, MAX_PATH, S_OK, "Video Composite"},
      {0, 16, S_OK, "Video Composite"},
      {0, 15, S_OK, "Video Composit"},
      {0, 6, S_OK, "Video"},
      {0, 1, S_OK, ""},
      {0, 0, E_FAIL, "untouched"},
      {1, MAX_PATH, S_OK, "Unknown"},
      {2, MAX_PATH, E_FAIL, "untouched"},
  };
  for (const Case& c : cases) {
    char buffer[MAX_PATH];
    // Pre-filling the buffer shows whether a failing call wrote anything.
    std::snprintf(buffer, sizeof buffer, "untouched");
    EXPECT_EQ(crossbar.GetInputName(c.input, buffer, c.size), c.result) << c.input << " " << c.size;
    EXPECT_EQ(std::string(buffer), c.name) << c.input << " " << c.size;
  }
  // A null buffer fails even with a large size.
  EXPECT_EQ(crossbar.GetInputName(0, nullptr, MAX_PATH), E_FAIL);
}

TEST(CrossbarNames, OneForEachConnectorType) {
  // 1 to 13 name video connectors and 4096 to 4105 name audio ones. Numbers just outside either
  // range, zero and negatives fall back to "Unknown".
  const std::pair<LONG, const char*> names[] = {
      {1, "Video Tuner"},
      {2, "Video Composite"},
      {3, "Video SVideo"},
      {4, "Video RGB"},
      {5, "Video YRYBY"},
      {6, "Video SerialDigital"},
      {7, "Video ParallelDigital"},
      {8, "Video SCSI"},
      {9, "Video AUX"},
      {10, "Video 1394"},
      {11, "Video USB"},
      {12, "Video Decoder"},
      {13, "Video Encoder"},
      {4096, "Audio Tuner"},
      {4097, "Audio Line"},
      {4098, "Audio Mic"},
      {4099, "Audio AESDigital"},
      {4100, "Audio SPDIFDigital"},
      {4101, "Audio SCSI"},
      {4102, "Audio AUX"},
      {4103, "Audio 1394"},
      {4104, "Audio USB"},
      {4105, "Audio Decoder"},
      {0, "Unknown"},
      {14, "Unknown"},
      {4095, "Unknown"},
      {4106, "Unknown"},
      {-1, "Unknown"},
  };
  for (const auto& [type, name] : names) EXPECT_STREQ(CCrossbar::StringFromPinType(type), name) << type;
}

}  // namespace
