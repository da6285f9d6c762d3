/*
 * Tests the filter graph through IGraphBuilder and IMediaControl, using filters whose pins come
 * from a table: how filters are named, added and removed, how they are enumerated, how pins are
 * connected and disconnected, and how the graph changes state. The GraphTest fixture gives each
 * test a new graph and its IMediaControl. MakeTransform builds filters, and AddChain links them
 * with ConnectDirect while the graph is still stopped, because connection changes are refused in
 * any other state. Filters built with a shared CStateLog record each Pause, Run and Stop call, so
 * a test can check the order in which the graph visits its filters.
 */
#include "graph_test_filters.h"

#include <qlmedia/graph_errors.h>
#include <qlmedia/media_errors.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// kVideo fixes both major type and subtype. kAudio sets only the major type, so its subtype is
// GUID_NULL, which a table pin treats as matching any subtype. A video pin and an audio pin still
// disagree on the major type.
const CMediaType kVideo = MakeType(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
const CMediaType kAudio = MakeType(MEDIATYPE_Audio);

// A filter with one input and one output pin, both of the given type.
CComPtr<CPinTableFilter> MakeTransform(const CMediaType& mt = kVideo, std::string logName = std::string(),
                                       CStateLog* pLog = nullptr) {
  // Pin 0 is always the input and pin 1 the output, and AddChain and every test rely on these
  // indices.
  return CPinTableFilter::Create({{PINDIR_INPUT, u"In", nullptr, {mt}}, {PINDIR_OUTPUT, u"Out", nullptr, {mt}}},
                                 std::move(logName), pLog);
}

// The state is read with a zero timeout. If GetState fails, the test records the failure and
// returns the preset State_Stopped.
FILTER_STATE StateOf(IBaseFilter* pFilter) {
  FILTER_STATE state = State_Stopped;
  EXPECT_EQ(pFilter->GetState(0, &state), S_OK);
  return state;
}

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // m_pGraph is set by its member initializer before SetUp runs. MakeGraph has already recorded
    // a failure when no graph exists, and this ASSERT ends the test before any null use.
    ASSERT_TRUE(m_pGraph);
    ASSERT_EQ(m_pGraph.QueryInterface(IID_IMediaControl, &m_pControl), S_OK);
  }

  // Adds the filters under their own names and links each output to the next input.
  void AddChain(const std::vector<CComPtr<CPinTableFilter>>& chain) {
    for (size_t i = 0; i < chain.size(); ++i) {
      // Filter i is named by the letter u'A' + i, so a chain of three gets "A", "B" and "C". The
      // names are distinct, so each AddFilter returns S_OK and not VFW_S_DUPLICATE_NAME.
      ASSERT_EQ(m_pGraph->AddFilter(chain[i], std::u16string(1, char16_t(u'A' + i)).c_str()), S_OK);
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      // Links output pin 1 of filter i to input pin 0 of filter i + 1. Three filters give two
      // links, A to B and B to C.
      ASSERT_EQ(m_pGraph->ConnectDirect(chain[i]->Pin(1), chain[i + 1]->Pin(0), nullptr), S_OK);
    }
  }

  OAFilterState GraphState() {
    OAFilterState state = -1;
    // Waits up to 100 ms for the graph to settle. The result must be S_OK, so a graph still in
    // transition fails the check.
    EXPECT_EQ(m_pControl->GetState(100, &state), S_OK);
    return state;
  }

  CStateLog m_log;  // outlives the graph, whose filters write to it until they go
  // Each test's fixture object gets a new graph of its own.
  CComPtr<IGraphBuilder> m_pGraph = MakeGraph();
  CComPtr<IMediaControl> m_pControl;
};

TEST_F(GraphTest, NamesEveryFilterUniquely) {
  const std::u16string longName(200, u'x');
  struct Case {
    const WCHAR* pName;
    HRESULT result;
    std::u16string given;
  };
  // Cases run in order, and each one depends on the names given before it. The second and third
  // "Capture Source" get " 0001" and " 0002". Names differing only in case count as distinct. A
  // null name becomes "Filter", and an empty name is then a duplicate of it. A 200-character name
  // is cut to MAX_FILTER_NAME - 1 characters. Its duplicate is cut to MAX_FILTER_NAME - 6 so that
  // the 5-character " 0001" still fits: (MAX_FILTER_NAME - 6) + 5 = MAX_FILTER_NAME - 1.
  const Case cases[] = {
      {u"Capture Source", S_OK, u"Capture Source"},
      {u"Capture Source", VFW_S_DUPLICATE_NAME, u"Capture Source 0001"},
      {u"Capture Source", VFW_S_DUPLICATE_NAME, u"Capture Source 0002"},
      {u"capture source", S_OK, u"capture source"},
      {nullptr, S_OK, u"Filter"},
      {u"", VFW_S_DUPLICATE_NAME, u"Filter 0001"},
      {longName.c_str(), S_OK, longName.substr(0, MAX_FILTER_NAME - 1)},
      {longName.c_str(), VFW_S_DUPLICATE_NAME, longName.substr(0, MAX_FILTER_NAME - 6) + u" 0001"},
  };
  std::vector<CComPtr<CPinTableFilter>> filters;
  for (const Case& c : cases) {
    // Each case adds a new filter object, so any duplicate comes from the name alone and never
    // from adding one filter twice.
    filters.push_back(MakeTransform());
    EXPECT_EQ(m_pGraph->AddFilter(filters.back(), c.pName), c.result);
    EXPECT_EQ(FilterName(filters.back()), c.given);
  }
  ASSERT_EQ(GraphFilters(m_pGraph).size(), filters.size());
  // Enumeration must return the filters in the order they were added.
  for (size_t i = 0; i < filters.size(); ++i) EXPECT_EQ(GraphFilters(m_pGraph)[i].p(), filters[i].p()) << i;
}

TEST_F(GraphTest, RefusesNoFilterAndAFilterTwice) {
  CComPtr<CPinTableFilter> pFilter = MakeTransform();
  EXPECT_EQ(m_pGraph->AddFilter(nullptr, u"None"), E_POINTER);
  EXPECT_EQ(m_pGraph->AddFilter(pFilter, u"Once"), S_OK);
  // A second AddFilter of the same filter is refused, and the filter keeps its first name.
  EXPECT_EQ(m_pGraph->AddFilter(pFilter, u"Twice"), E_INVALIDARG);
  EXPECT_EQ(FilterName(pFilter), u"Once");
  EXPECT_EQ(GraphFilters(m_pGraph).size(), 1u);
}

TEST_F(GraphTest, FilterKnowsItsGraphUntilRemoved) {
  CComPtr<CPinTableFilter> pFilter = MakeTransform();
  ASSERT_EQ(m_pGraph->AddFilter(pFilter, u"Member"), S_OK);
  FILTER_INFO info{};
  ASSERT_EQ(pFilter->QueryFilterInfo(&info), S_OK);
  // QueryFilterInfo returns pGraph with a reference added, which the next line releases.
  EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(m_pGraph.p()));
  info.pGraph->Release();

  ASSERT_EQ(m_pGraph->RemoveFilter(pFilter), S_OK);
  ASSERT_EQ(pFilter->QueryFilterInfo(&info), S_OK);
  // After removal, the filter reports no graph and an empty name.
  EXPECT_EQ(info.pGraph, nullptr);
  EXPECT_EQ(std::u16string(info.achName), u"");
  EXPECT_TRUE(GraphFilters(m_pGraph).empty());
  EXPECT_EQ(m_pGraph->RemoveFilter(pFilter), VFW_E_NOT_FOUND);
  EXPECT_EQ(m_pGraph->RemoveFilter(nullptr), E_POINTER);
}

// Removing the middle filter of A, B, C must break both sides of both its links.
TEST_F(GraphTest, RemovingAFilterBreaksItsConnections) {
  std::vector<CComPtr<CPinTableFilter>> chain = {MakeTransform(), MakeTransform(), MakeTransform()};
  AddChain(chain);
  ASSERT_EQ(m_pGraph->RemoveFilter(chain[1]), S_OK);
  EXPECT_FALSE(Peer(chain[0]->Pin(1)));
  EXPECT_FALSE(Peer(chain[1]->Pin(0)));
  EXPECT_FALSE(Peer(chain[1]->Pin(1)));
  EXPECT_FALSE(Peer(chain[2]->Pin(0)));
}

// The enumerator is taken before filter 0 is removed and must still yield all three filters in
// order. That shows it works on a copy made at creation.
TEST_F(GraphTest, EnumeratesASnapshotInOrderOfAdding) {
  std::vector<CComPtr<CPinTableFilter>> filters = {MakeTransform(), MakeTransform(), MakeTransform()};
  for (auto& pFilter : filters) ASSERT_TRUE(SUCCEEDED(m_pGraph->AddFilter(pFilter, u"F")));
  CComPtr<IEnumFilters> pEnum;
  ASSERT_EQ(m_pGraph->EnumFilters(&pEnum), S_OK);
  ASSERT_EQ(m_pGraph->RemoveFilter(filters[0]), S_OK);
  IBaseFilter* fetched[4] = {};
  ULONG count = 0;
  // Asking for 4 when only 3 remain gives S_FALSE with count 3. Each returned pointer carries a
  // reference, released in the loop.
  EXPECT_EQ(pEnum->Next(4, fetched, &count), S_FALSE);
  ASSERT_EQ(count, 3u);
  for (ULONG i = 0; i < count; ++i) {
    EXPECT_EQ(fetched[i], static_cast<IBaseFilter*>(filters[i].p())) << i;
    fetched[i]->Release();
  }
  EXPECT_EQ(GraphFilters(m_pGraph).size(), 2u);
}

TEST_F(GraphTest, ConnectDirectChecksPinsAndState) {
  CComPtr<CPinTableFilter> pUp = MakeTransform();
  CComPtr<CPinTableFilter> pDown = MakeTransform();
  CComPtr<CPinTableFilter> pAudio = MakeTransform(kAudio);
  // pOutside is never added, so its pins are outside the graph.
  CComPtr<CPinTableFilter> pOutside = MakeTransform();
  ASSERT_EQ(m_pGraph->AddFilter(pUp, u"Up"), S_OK);
  ASSERT_EQ(m_pGraph->AddFilter(pDown, u"Down"), S_OK);
  ASSERT_EQ(m_pGraph->AddFilter(pAudio, u"Audio"), S_OK);
  struct Case {
    const char* name;
    IPin* pOut;
    IPin* pIn;
    HRESULT result;
  };
  const Case cases[] = {
      {"no output pin", nullptr, pDown->Pin(0), E_POINTER},
      {"pin outside the graph", pOutside->Pin(1), pDown->Pin(0), VFW_E_NOT_IN_GRAPH},
      {"pins the wrong way round", pDown->Pin(0), pUp->Pin(1), VFW_E_INVALID_DIRECTION},
      {"types disagree", pUp->Pin(1), pAudio->Pin(0), VFW_E_NO_ACCEPTABLE_TYPES},
      {"agreeing pins", pUp->Pin(1), pDown->Pin(0), S_OK},
      {"already connected", pUp->Pin(1), pDown->Pin(0), VFW_E_ALREADY_CONNECTED},
  };
  // The cases run in order. "Already connected" only holds because "agreeing pins" has just linked
  // the same two pins.
  for (const Case& c : cases) EXPECT_EQ(m_pGraph->ConnectDirect(c.pOut, c.pIn, nullptr), c.result) << c.name;
  EXPECT_EQ(Peer(pDown->Pin(0)).p(), pUp->Pin(1));

  // The graph's Disconnect breaks one side only.
  EXPECT_EQ(m_pGraph->Disconnect(pDown->Pin(0)), S_OK);
  EXPECT_FALSE(Peer(pDown->Pin(0)));
  // Disconnecting the input leaves the output still pointing at it, until the output is
  // disconnected too.
  EXPECT_EQ(Peer(pUp->Pin(1)).p(), pDown->Pin(0));
  EXPECT_EQ(m_pGraph->Disconnect(pUp->Pin(1)), S_OK);
  // Disconnecting a pin that is not connected is not an error and gives S_FALSE.
  EXPECT_EQ(m_pGraph->Disconnect(pUp->Pin(1)), S_FALSE);
  EXPECT_EQ(m_pGraph->Disconnect(nullptr), E_POINTER);
}

TEST_F(GraphTest, ConnectionsChangeOnlyWhileStopped) {
  std::vector<CComPtr<CPinTableFilter>> chain = {MakeTransform(), MakeTransform(), MakeTransform()};
  AddChain(chain);
  // Both sides of the link from 1 to 2 are broken, because the graph's Disconnect breaks one side
  // only.
  ASSERT_EQ(m_pGraph->Disconnect(chain[2]->Pin(0)), S_OK);
  ASSERT_EQ(m_pGraph->Disconnect(chain[1]->Pin(1)), S_OK);
  ASSERT_EQ(m_pControl->Pause(), S_OK);
  // While paused, every change to connections or membership gives VFW_E_NOT_STOPPED, and the
  // 0-to-1 link checked below survives all four attempts.
  EXPECT_EQ(m_pGraph->ConnectDirect(chain[1]->Pin(1), chain[2]->Pin(0), nullptr), VFW_E_NOT_STOPPED);
  EXPECT_EQ(m_pGraph->Connect(chain[1]->Pin(1), chain[2]->Pin(0)), VFW_E_NOT_STOPPED);
  EXPECT_EQ(m_pGraph->Disconnect(chain[0]->Pin(1)), VFW_E_NOT_STOPPED);
  EXPECT_EQ(m_pGraph->RemoveFilter(chain[0]), VFW_E_NOT_STOPPED);
  EXPECT_EQ(Peer(chain[0]->Pin(1)).p(), chain[1]->Pin(0));
  ASSERT_EQ(m_pControl->Stop(), S_OK);
  // Once stopped again, the same Connect that was refused now succeeds.
  EXPECT_EQ(m_pGraph->Connect(chain[1]->Pin(1), chain[2]->Pin(0)), S_OK);
}

TEST_F(GraphTest, ConnectWithoutAConverterThatHelps) {
  CComPtr<CPinTableFilter> pVideo = MakeTransform();
  CComPtr<CPinTableFilter> pAudio = MakeTransform(kAudio);
  ASSERT_EQ(m_pGraph->AddFilter(pVideo, u"Video"), S_OK);
  ASSERT_EQ(m_pGraph->AddFilter(pAudio, u"Audio"), S_OK);
  // With no filter in the graph able to bridge video to audio, Connect fails. The check on the
  // next line requires that no extra filter is left in the graph and that the output stays
  // unconnected.
  EXPECT_EQ(m_pGraph->Connect(pVideo->Pin(1), pAudio->Pin(0)), VFW_E_CANNOT_CONNECT);
  EXPECT_EQ(GraphFilters(m_pGraph).size(), 2u);
  EXPECT_FALSE(Peer(pVideo->Pin(1)));
}

// Each case builds its own graph and pair of filters, so no case starts in a state left by
// another. Every step must leave the graph and each filter in the step's state, and repeating Run
// or Stop succeeds without changing it. The fixture's own graph is not used by the cases and is
// checked at the end as still Stopped.
TEST_F(GraphTest, StateMachine) {
  struct Step {
    enum { kRun, kPause, kStop } action;
    FILTER_STATE state;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"run from stopped", {{Step::kRun, State_Running}}},
      {"pause then run", {{Step::kPause, State_Paused}, {Step::kRun, State_Running}}},
      {"run, pause, stop", {{Step::kRun, State_Running}, {Step::kPause, State_Paused}, {Step::kStop, State_Stopped}}},
      {"stop twice", {{Step::kStop, State_Stopped}, {Step::kStop, State_Stopped}}},
      {"run twice", {{Step::kRun, State_Running}, {Step::kRun, State_Running}, {Step::kStop, State_Stopped}}},
  };
  for (const Case& c : cases) {
    CComPtr<IGraphBuilder> pGraph = MakeGraph();
    CComPtr<IMediaControl> pControl;
    ASSERT_EQ(pGraph.QueryInterface(IID_IMediaControl, &pControl), S_OK);
    std::vector<CComPtr<CPinTableFilter>> filters = {MakeTransform(), MakeTransform()};
    for (auto& pFilter : filters) ASSERT_TRUE(SUCCEEDED(pGraph->AddFilter(pFilter, u"F")));
    ASSERT_EQ(pGraph->ConnectDirect(filters[0]->Pin(1), filters[1]->Pin(0), nullptr), S_OK);
    for (const Step& step : c.steps) {
      // Picks the IMediaControl call for the step's action.
      const HRESULT hr = step.action == Step::kRun     ? pControl->Run()
                         : step.action == Step::kPause ? pControl->Pause()
                                                       : pControl->Stop();
      EXPECT_EQ(hr, S_OK) << c.name;
      OAFilterState state = -1;
      EXPECT_EQ(pControl->GetState(0, &state), S_OK) << c.name;
      EXPECT_EQ(state, step.state) << c.name;
      for (auto& pFilter : filters) EXPECT_EQ(StateOf(pFilter), step.state) << c.name;
    }
  }
  OAFilterState state = 0;
  EXPECT_EQ(m_pControl->GetState(0, nullptr), E_POINTER);
  EXPECT_EQ(m_pControl->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
}

TEST_F(GraphTest, ChangesStateDownstreamFirst) {
  std::vector<CComPtr<CPinTableFilter>> chain = {MakeTransform(kVideo, "source", &m_log),
                                                 MakeTransform(kVideo, "transform", &m_log),
                                                 MakeTransform(kVideo, "renderer", &m_log)};
  // Added in an order that is not the stream's.
  ASSERT_EQ(m_pGraph->AddFilter(chain[0], u"Source"), S_OK);
  // The renderer is added before the transform, so a visiting order that matched adding order
  // would log the transform after the renderer's upstream neighbour. The expected log can only
  // come from following the connections.
  ASSERT_EQ(m_pGraph->AddFilter(chain[2], u"Renderer"), S_OK);
  ASSERT_EQ(m_pGraph->AddFilter(chain[1], u"Transform"), S_OK);
  ASSERT_EQ(m_pGraph->ConnectDirect(chain[0]->Pin(1), chain[1]->Pin(0), nullptr), S_OK);
  ASSERT_EQ(m_pGraph->ConnectDirect(chain[1]->Pin(1), chain[2]->Pin(0), nullptr), S_OK);

  ASSERT_EQ(m_pControl->Run(), S_OK);
  ASSERT_EQ(m_pControl->Stop(), S_OK);
  // Run from Stopped first pauses every filter and then runs them. Each pass visits the renderer,
  // then the transform, then the source.
  const std::vector<std::string> expected = {"renderer:Pause", "transform:Pause", "source:Pause",
                                             "renderer:Run",   "transform:Run",   "source:Run",
                                             "renderer:Stop",  "transform:Stop",  "source:Stop"};
  EXPECT_EQ(m_log.Entries(), expected);
}

TEST_F(GraphTest, AFailedPauseLeavesEverythingStopped) {
  std::vector<CComPtr<CPinTableFilter>> chain = {MakeTransform(), MakeTransform(), MakeTransform()};
  AddChain(chain);
  // The source is paused last, so the other two filters have already paused when it fails. The
  // checks below require the graph to return them to Stopped as well.
  chain[0]->SetPauseResult(E_ACCESSDENIED);
  EXPECT_EQ(m_pControl->Run(), E_ACCESSDENIED);
  EXPECT_EQ(GraphState(), State_Stopped);
  for (auto& pFilter : chain) EXPECT_EQ(StateOf(pFilter), State_Stopped);

  // With the failure removed, Run succeeds, so the failed attempt left nothing behind that blocks
  // the next one.
  chain[0]->SetPauseResult(S_OK);
  EXPECT_EQ(m_pControl->Run(), S_OK);
  EXPECT_EQ(GraphState(), State_Running);
}

TEST_F(GraphTest, ReportsAFilterThatIsStillChanging) {
  CComPtr<CPinTableFilter> pFilter = MakeTransform();
  ASSERT_EQ(m_pGraph->AddFilter(pFilter, u"Slow"), S_OK);
  // S_FALSE from Pause is passed back by the filter after CBaseFilter::Pause has succeeded. The
  // filter is therefore paused but reports that it is still changing.
  pFilter->SetPauseResult(S_FALSE);
  EXPECT_EQ(m_pControl->Pause(), S_FALSE);
  // The graph passes S_FALSE on from Pause, but GetState within 100 ms still reports Paused with
  // S_OK.
  EXPECT_EQ(GraphState(), State_Paused);
}

TEST_F(GraphTest, ReleasingTheGraphFreesItsFilters) {
  std::vector<CComPtr<CPinTableFilter>> chain = {MakeTransform(), MakeTransform()};
  AddChain(chain);
  ASSERT_EQ(m_pControl->Run(), S_OK);
  // The IMediaControl reference is on the same graph object, so both references must be released
  // before the graph goes.
  m_pControl.Release();
  m_pGraph.Release();
  for (auto& pFilter : chain) {
    // The filters are still alive through the chain's pointers, and the graph must have stopped
    // them, detached them and broken their link before letting go.
    EXPECT_EQ(StateOf(pFilter), State_Stopped);
    FILTER_INFO info{};
    ASSERT_EQ(pFilter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr);
  }
  EXPECT_FALSE(Peer(chain[0]->Pin(1)));
  EXPECT_FALSE(Peer(chain[1]->Pin(0)));
}

}  // namespace
