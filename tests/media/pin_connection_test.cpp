/*
 * Checks pin connection and filter state on the test source and sink filters, each held by
 * FilterRef. A source is built from the media types it offers and a frame size; a sink from the
 * major type it accepts, where GUID_NULL means any. Connections are made by calling Connect on the
 * source's output pin, with or without a partial type. Changes to connections and state happen
 * only while both filters are stopped. Pushed frames reach the sink, which records them and counts
 * end-of-stream notices. CCountingGraph stands in as a graph that only tracks references.
 */
#include "test_filters.h"

#include <qlcom/com_ptr.h>
#include <qlmedia/media_errors.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr LONG kWidth = 8;
constexpr LONG kHeight = 4;
constexpr LONG kFrameBytes = kWidth * kHeight * 3;

// QueryPinInfo adds a reference to the owning filter, which must be dropped before the name is
// returned.
std::u16string PinName(IPin* pPin) {
  PIN_INFO info{};
  EXPECT_EQ(pPin->QueryPinInfo(&info), S_OK);
  info.pFilter->Release();
  return info.achName;
}

TEST(PinConnection, AgreesOnATypeBothSidesTake) {
  struct Case {
    const char* name;
    GUID sinkMajor;
    bool bGivePartialType;
    HRESULT result;
  };
  // Only the third case passes a partial type; the rest let the pins negotiate with no constraint.
  const Case cases[] = {
      {"sink takes anything", GUID_NULL, false, S_OK},
      {"sink takes video", MEDIATYPE_Video, false, S_OK},
      {"partial type names video", GUID_NULL, true, S_OK},
      {"sink takes only audio", MEDIATYPE_Audio, false, VFW_E_NO_ACCEPTABLE_TYPES},
  };
  for (const Case& c : cases) {
    FilterRef<CTestSource> source(CTestSource::Create({MakeRgb24Type(kWidth, kHeight)}, kFrameBytes));
    FilterRef<CTestSink> sink(CTestSink::Create(c.sinkMajor));
    CMediaType partial(MEDIATYPE_Video);
    EXPECT_EQ(source->Output()->Connect(sink->Input(), c.bGivePartialType ? &partial : nullptr), c.result) << c.name;
    const bool bConnected = c.result == S_OK;
    CComPtr<IPin> pPeer;
    // After a failed Connect, neither pin may report a peer.
    EXPECT_EQ(SUCCEEDED(sink->Input()->ConnectedTo(&pPeer)), bConnected) << c.name;
    EXPECT_EQ(pPeer.p(), bConnected ? source->Output() : nullptr) << c.name;
    if (!bConnected) continue;
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(sink->Input()->ConnectionMediaType(&mt), S_OK);
    // Whatever the constraint, the agreed type is the source's single offered 8x4 RGB24 type.
    EXPECT_TRUE(CMediaType(mt) == MakeRgb24Type(kWidth, kHeight)) << c.name;
    FreeMediaType(mt);
  }
}

TEST(PinConnection, PicksTheFirstOfferedTypeThatMatches) {
  // The 16x16 type is offered first, so a partial match picks it over the 8x4 one.
  FilterRef<CTestSource> source(
      CTestSource::Create({MakeRgb24Type(16, 16), MakeRgb24Type(kWidth, kHeight)}, kFrameBytes));
  FilterRef<CTestSink> sink(CTestSink::Create());
  const CMediaType wanted = MakeRgb24Type(kWidth, kHeight);
  CMediaType anyRgb(MEDIATYPE_Video);
  anyRgb.SetSubtype(&MEDIASUBTYPE_RGB24);
  // A complete type is taken as it is.
  ASSERT_EQ(source->Output()->Connect(sink->Input(), &wanted), S_OK);
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(source->Output()->ConnectionMediaType(&mt), S_OK);
  EXPECT_TRUE(CMediaType(mt) == wanted);
  FreeMediaType(mt);
  // Each side of the connection is disconnected separately, and both must succeed before
  // reconnecting.
  ASSERT_EQ(sink->Input()->Disconnect(), S_OK);
  ASSERT_EQ(source->Output()->Disconnect(), S_OK);
  // A partial one picks the first offered type that matches it.
  ASSERT_EQ(source->Output()->Connect(sink->Input(), &anyRgb), S_OK);
  ASSERT_EQ(sink->Input()->ConnectionMediaType(&mt), S_OK);
  EXPECT_TRUE(CMediaType(mt) == MakeRgb24Type(16, 16));
  FreeMediaType(mt);
}

TEST(PinConnection, RefusesWhatCannotConnect) {
  FilterRef<CTestSource> source(CTestSource::Create({MakeRgb24Type(kWidth, kHeight)}, kFrameBytes));
  FilterRef<CTestSource> otherSource(CTestSource::Create({MakeRgb24Type(kWidth, kHeight)}, kFrameBytes));
  FilterRef<CTestSink> sink(CTestSink::Create());
  FilterRef<CTestSink> otherSink(CTestSink::Create());
  const CMediaType type = MakeRgb24Type(kWidth, kHeight);

  // Output-to-output is refused. So is Connect called on an input pin, and ReceiveConnection
  // called on an output pin.
  EXPECT_EQ(source->Output()->Connect(otherSource->Output(), nullptr), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(sink->Input()->Connect(source->Output(), nullptr), E_UNEXPECTED);
  EXPECT_EQ(source->Output()->ReceiveConnection(sink->Input(), &type), E_UNEXPECTED);

  // Connections change only while both filters are stopped.
  ASSERT_EQ(sink->Pause(), S_OK);
  EXPECT_EQ(source->Output()->Connect(sink->Input(), nullptr), VFW_E_NOT_STOPPED);
  ASSERT_EQ(sink->Stop(), S_OK);
  ASSERT_EQ(source->Pause(), S_OK);
  EXPECT_EQ(source->Output()->Connect(sink->Input(), nullptr), VFW_E_NOT_STOPPED);
  ASSERT_EQ(source->Stop(), S_OK);
  EXPECT_FALSE(static_cast<CBasePin*>(source->Output())->IsConnected());
  EXPECT_FALSE(static_cast<CBasePin*>(sink->Input())->IsConnected());

  ASSERT_EQ(source->Output()->Connect(sink->Input(), nullptr), S_OK);
  // A pin that is already connected refuses a second peer on either end, and the failed attempt
  // leaves the other pin unconnected.
  EXPECT_EQ(source->Output()->Connect(otherSink->Input(), nullptr), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(otherSource->Output()->Connect(sink->Input(), nullptr), VFW_E_ALREADY_CONNECTED);
  EXPECT_FALSE(static_cast<CBasePin*>(otherSource->Output())->IsConnected());

  ASSERT_EQ(source->Pause(), S_OK);
  EXPECT_EQ(source->Output()->Disconnect(), VFW_E_NOT_STOPPED);
  ASSERT_EQ(source->Stop(), S_OK);
  EXPECT_EQ(source->Output()->Disconnect(), S_OK);
  // Disconnecting a pin that is already disconnected returns S_FALSE rather than an error.
  EXPECT_EQ(source->Output()->Disconnect(), S_FALSE);
  // The out pointer starts non-null to show that ConnectedTo clears it when there is no peer.
  IPin* pPeer = source->Output();
  EXPECT_EQ(source->Output()->ConnectedTo(&pPeer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(pPeer, nullptr);
}

TEST(PinConnection, PinsReportTheirIdentityAndShareTheFilterCount) {
  FilterRef<CTestSink> sink(CTestSink::Create());
  PIN_DIRECTION dir = PINDIR_OUTPUT;
  ASSERT_EQ(sink->Input()->QueryDirection(&dir), S_OK);
  EXPECT_EQ(dir, PINDIR_INPUT);
  EXPECT_EQ(PinName(sink->Input()), u"Input");

  CComPtr<IMemInputPin> pTransport;
  ASSERT_EQ(sink->Input()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pTransport)), S_OK);
  CComPtr<IBaseFilter> pFilter;
  // A pin does not hand out its filter's interfaces through QueryInterface.
  EXPECT_EQ(sink->Input()->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), E_NOINTERFACE);

  // Release returns the current count, so before is the filter's count at rest. After AddRef on
  // the pin, the filter's count reads one higher, showing the pin uses the filter's counter.
  sink->AddRef();
  const ULONG before = sink->Release();
  sink->Input()->AddRef();
  sink->AddRef();
  EXPECT_EQ(sink->Release(), before + 1) << "the pin's reference is the filter's";
  sink->Input()->Release();
}

TEST(PinConnection, EnumeratorsWalkSnapshots) {
  FilterRef<CTestSource> source(
      CTestSource::Create({MakeRgb24Type(16, 16), MakeRgb24Type(kWidth, kHeight), MakeRgb24Type(32, 32)}, 1));
  CComPtr<IEnumMediaTypes> pTypes;
  ASSERT_EQ(source->Output()->EnumMediaTypes(&pTypes), S_OK);
  AM_MEDIA_TYPE* batch[3] = {};
  ULONG fetched = 0;
  // After skipping one of three types, Next asked for 3 yields 2 and returns S_FALSE.
  EXPECT_EQ(pTypes->Skip(1), S_OK);
  EXPECT_EQ(pTypes->Next(3, batch, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_TRUE(CMediaType(*batch[0]) == MakeRgb24Type(kWidth, kHeight));
  EXPECT_TRUE(CMediaType(*batch[1]) == MakeRgb24Type(32, 32));
  // Each type handed out by Next is a heap copy owned by the caller.
  DeleteMediaType(batch[0]);
  DeleteMediaType(batch[1]);
  // Asking for more than one item without a fetched count is invalid.
  EXPECT_EQ(pTypes->Next(2, batch, nullptr), E_INVALIDARG);
  EXPECT_EQ(pTypes->Skip(1), S_FALSE);

  CComPtr<IEnumMediaTypes> pClone;
  ASSERT_EQ(pTypes->Reset(), S_OK);
  ASSERT_EQ(pTypes->Skip(2), S_OK);
  // A clone starts at its parent's position, here past two types, so it yields 32x32.
  ASSERT_EQ(pTypes->Clone(&pClone), S_OK);
  ASSERT_EQ(pClone->Next(1, batch, nullptr), S_OK);
  EXPECT_TRUE(CMediaType(*batch[0]) == MakeRgb24Type(32, 32));
  DeleteMediaType(batch[0]);

  CComPtr<IEnumPins> pPins;
  ASSERT_EQ(source->EnumPins(&pPins), S_OK);
  IPin* pins[2] = {};
  // The source has one pin, and Next returns it with an added reference.
  EXPECT_EQ(pPins->Next(2, pins, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(pins[0], source->Output());
  pins[0]->Release();
}

TEST(FilterState, PinsFollowTheFilterState) {
  FilterRef<CTestSource> source(CTestSource::Create({MakeRgb24Type(kWidth, kHeight)}, kFrameBytes));
  FilterRef<CTestSink> sink(CTestSink::Create());
  ASSERT_EQ(source->Output()->Connect(sink->Input(), nullptr), S_OK);
  const BYTE frame[kFrameBytes] = {1, 2, 3};

  struct Step {
    const char* name;
    HRESULT (*change)(IBaseFilter*);
    FILTER_STATE state;
    HRESULT pushResult;
  };
  const Step steps[] = {
      {"stopped", [](IBaseFilter* f) { return f->Stop(); }, State_Stopped, VFW_E_NOT_COMMITTED},
      {"paused", [](IBaseFilter* f) { return f->Pause(); }, State_Paused, S_OK},
      {"running", [](IBaseFilter* f) { return f->Run(0); }, State_Running, S_OK},
      {"stopped again", [](IBaseFilter* f) { return f->Stop(); }, State_Stopped, VFW_E_NOT_COMMITTED},
      {"running from stopped", [](IBaseFilter* f) { return f->Run(10); }, State_Running, S_OK},
  };
  size_t delivered = 0;
  for (const Step& step : steps) {
    // The sink changes state before the source in every step.
    ASSERT_EQ(step.change(sink.get()), S_OK) << step.name;
    ASSERT_EQ(step.change(source.get()), S_OK) << step.name;
    // The preset state must be overwritten, or the check would miss a GetState that writes
    // nothing.
    FILTER_STATE state = State_Paused;
    ASSERT_EQ(sink->GetState(0, &state), S_OK);
    EXPECT_EQ(state, step.state) << step.name;
    EXPECT_EQ(source->Push(frame, kFrameBytes), step.pushResult) << step.name;
    if (step.pushResult == S_OK) ++delivered;
  }
  ASSERT_EQ(sink->Frames().size(), delivered);
  // The last frame recorded is the full kFrameBytes buffer, its unset bytes zero.
  EXPECT_EQ(sink->Frames().back(), std::vector<BYTE>(frame, frame + kFrameBytes));

  // A stopped sink refuses samples even from a running source; a flushing one drops them.
  ASSERT_EQ(sink->Stop(), S_OK);
  // The sink stopped while the source runs gives VFW_E_WRONG_STATE.
  EXPECT_EQ(source->Push(frame, kFrameBytes), VFW_E_WRONG_STATE);
  ASSERT_EQ(sink->Run(0), S_OK);
  ASSERT_EQ(sink->Input()->BeginFlush(), S_OK);
  // While flushing, the push returns S_FALSE and nothing is recorded; only the push after EndFlush
  // adds to the frames.
  EXPECT_EQ(source->Push(frame, kFrameBytes), S_FALSE);
  ASSERT_EQ(sink->Input()->EndFlush(), S_OK);
  EXPECT_EQ(source->Push(frame, kFrameBytes), S_OK);
  EXPECT_EQ(source->PushEndOfStream(), S_OK);
  EXPECT_EQ(sink->EndOfStreamCount(), 1);
  EXPECT_EQ(sink->Frames().size(), delivered + 1);
}

// A graph that only counts its references, as filters see it.
class CCountingGraph : public IFilterGraph {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override { return --m_cRef; }
  HRESULT AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
  ULONG m_cRef = 1;
};

TEST(FilterState, NameGraphAndClass) {
  FilterRef<CTestSink> sink(CTestSink::Create());
  CCountingGraph graph;
  FILTER_INFO info{};
  ASSERT_EQ(sink->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.achName), u"");
  EXPECT_EQ(info.pGraph, nullptr);

  // JoinFilterGraph keeps the graph pointer without a reference, but QueryFilterInfo adds one that
  // the caller releases.
  ASSERT_EQ(sink->JoinFilterGraph(&graph, u"SampleGrab"), S_OK);
  EXPECT_EQ(graph.m_cRef, 1u) << "a filter holds no reference to its graph";
  ASSERT_EQ(sink->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.achName), u"SampleGrab");
  EXPECT_EQ(info.pGraph, &graph);
  EXPECT_EQ(graph.m_cRef, 2u);
  info.pGraph->Release();

  const std::u16string longName(200, u'x');
  ASSERT_EQ(sink->JoinFilterGraph(&graph, longName.c_str()), S_OK);
  ASSERT_EQ(sink->QueryFilterInfo(&info), S_OK);
  // A long name is cut to MAX_FILTER_NAME - 1 characters, leaving room for the terminator.
  EXPECT_EQ(std::u16string(info.achName), longName.substr(0, MAX_FILTER_NAME - 1));
  info.pGraph->Release();

  // Leaving the graph clears both the graph pointer and the name.
  ASSERT_EQ(sink->JoinFilterGraph(nullptr, nullptr), S_OK);
  ASSERT_EQ(sink->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.pGraph, nullptr);
  EXPECT_EQ(std::u16string(info.achName), u"");

  // clsid starts non-null so the check proves GetClassID wrote GUID_NULL.
  CLSID clsid = IID_IPin;
  ASSERT_EQ(sink->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, GUID_NULL));
}

}  // namespace
