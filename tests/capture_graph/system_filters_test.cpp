// The system filters as the program finds them: made by class identifier from the
// built-in class table, with their pins; and the video port manager's one connection.
#include "graph_support.h"
#include "test_filters.h"

#include <qlcom/com.h>
#include <qlmedia/sample_grabber.h>
#include <qlmedia/video_port_manager.h>
#include <qlmedia/video_renderer.h>

#include <gtest/gtest.h>

namespace {

// Each row gives a class identifier and the number of input and output pins the filter made from
// it must have.
TEST(SystemFilters, AreMadeByClassIdentifierWithoutAnyRegistration) {
  const struct {
    const char* name;
    CLSID clsid;
    int inputs;
    int outputs;
  } filters[] = {
      {"sample grabber", CLSID_SampleGrabber, 1, 1},
      {"video mixing renderer", CLSID_VideoMixingRenderer, 1, 0},
      {"video port manager", CLSID_VideoPortManager, 1, 0},
  };
  for (const auto& f : filters) {
    CComPtr<IBaseFilter> filter = CreateFilter<IBaseFilter>(f.clsid, IID_IBaseFilter);
    ASSERT_TRUE(filter) << f.name;
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, f.clsid)) << f.name;
    // Indexed by direction: PINDIR_INPUT is 0 and PINDIR_OUTPUT is 1, so two slots cover every
    // pin.
    int counts[2] = {0, 0};
    CComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(&pins), S_OK);
    IPin* pin = nullptr;
    // Asking for one pin allows a null fetched count; each pin returned carries a reference,
    // released at once.
    while (pins->Next(1, &pin, nullptr) == S_OK) {
      PIN_DIRECTION direction;
      pin->QueryDirection(&direction);
      ++counts[direction];
      pin->Release();
    }
    EXPECT_EQ(counts[PINDIR_INPUT], f.inputs) << f.name;
    EXPECT_EQ(counts[PINDIR_OUTPUT], f.outputs) << f.name;
  }
}

TEST(SystemFilters, VideoPortManagerTakesOnlyTheVideoPortSubtype) {
  CMediaType videoPort(MEDIATYPE_Video);
  videoPort.SetSubtype(&MEDIASUBTYPE_VPVideo);
  // Video with the video-port subtype and no format block, the one type the manager should take.
  videoPort.SetFormatType(&FORMAT_None);
  const struct {
    const char* what;
    CMediaType type;
    bool connects;
  } cases[] = {
      {"video-port video", videoPort, true},
      {"RGB24 video", MakeRgb24Type(176, 144), false},
  };
  for (const auto& c : cases) {
    CComPtr<IBaseFilter> manager = CreateFilter<IBaseFilter>(CLSID_VideoPortManager, IID_IBaseFilter);
    FilterRef<CTestSource> source(CTestSource::Create({c.type}, 1024));
    EXPECT_EQ(SUCCEEDED(source->Output()->Connect(PinOf(manager, PINDIR_INPUT), nullptr)), c.connects) << c.what;
    // A refused type leaves nothing to run, so only the connected case streams.
    if (!c.connects) continue;
    ASSERT_EQ(manager->Run(0), S_OK);
    ASSERT_EQ(source->Run(0), S_OK);
    const BYTE data[16] = {};
    // The manager has no output pin, so the sample must be taken and released inside Push, which
    // must still succeed.
    EXPECT_EQ(source->Push(data, sizeof(data)), S_OK) << "samples are let go";
    manager->Stop();
  }
}

}  // namespace
