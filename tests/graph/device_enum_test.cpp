/*
 * Tests the text that lists synthetic cameras and the device enumeration built on it.
 * ParseTestCameras splits the text on ';' into entries, each a name with optional options after
 * ':'. It reports each bad entry by position and keeps the rest. While a CTestCameras lives, the
 * system device enumerator, VideoInputMonikers and BindCamera read its list, giving monikers with
 * a friendly name and new capture source filters. The last test checks the pins of those filters
 * and the category property each pin reports.
 */
#include "test_cameras.h"

#include <qlmedia/capture_source.h>
#include <qlmedia/crossbar.h>
#include <qlmedia/graph_errors.h>
#include <qlmedia/pin_category.h>
#include <qlmedia/property_bag.h>
#include <qlmedia/synthetic_camera.h>
#include <qlmedia/video_types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Names in parse order, with duplicates kept.
std::vector<std::string> Names(const std::vector<SyntheticCameraConfig>& cameras) {
  std::vector<std::string> names;
  for (const SyntheticCameraConfig& camera : cameras) names.push_back(camera.name);
  return names;
}

TEST(TestCameraSyntax, NamesAndDefaults) {
  std::vector<std::string> errors;
  // Spaces around a name are trimmed, empty entries between or after ';' are skipped, and a
  // repeated name stays.
  const std::vector<SyntheticCameraConfig> cameras = ParseTestCameras(" Desk Camera ; Door;;Desk Camera;", &errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Names(cameras), (std::vector<std::string>{"Desk Camera", "Door", "Desk Camera"}));
  const SyntheticCameraConfig& camera = cameras[0];
  // With no options, a camera gets five RGB24 sizes at interval 333333, real-time pacing, no
  // inputs and one capture pin.
  const LONG sizes[][2] = {{176, 144}, {320, 240}, {352, 288}, {640, 480}, {704, 576}};
  ASSERT_EQ(camera.formats.size(), std::size(sizes));
  for (size_t i = 0; i < camera.formats.size(); ++i) {
    EXPECT_TRUE(IsEqualGUID(camera.formats[i].subtype, MEDIASUBTYPE_RGB24)) << i;
    EXPECT_EQ(camera.formats[i].width, sizes[i][0]) << i;
    EXPECT_EQ(camera.formats[i].height, sizes[i][1]) << i;
    EXPECT_EQ(camera.formats[i].frameInterval, 333333) << i;
  }
  EXPECT_TRUE(camera.bRealTime);
  EXPECT_TRUE(camera.inputs.empty());
  ASSERT_EQ(camera.pins.size(), 1u);
  EXPECT_TRUE(IsEqualGUID(camera.pins[0], PIN_CATEGORY_CAPTURE));
}

TEST(TestCameraSyntax, Options) {
  std::vector<std::string> errors;
  // Options are comma-separated, with spaces allowed around '=' and '+'. Formats join with '+' and
  // a subtype follows '/': YUYV maps to MEDIASUBTYPE_YUY2, and no subtype means RGB24. fps=10
  // gives an interval of 10,000,000 / 10 = 1000000, checked on the third format. pace=fast clears
  // bRealTime, and colours are hex bytes in red, green, blue order.
  const std::vector<SyntheticCameraConfig> cameras = ParseTestCameras(
      "Studio: formats = 32x24/YUYV + 64x48 + 16x16/MJPG, fps=10, pace=fast, seed=7, noise=0,"
      " background=102030, object=A0B0C0, size=50, speed=3,"
      " inputs=tuner/tuner+composite/line+svideo, pins=capture+preview+videoport",
      &errors);
  // errors[0] is streamed only when the assertion fails, which is exactly when errors is not
  // empty.
  ASSERT_TRUE(errors.empty()) << errors[0];
  ASSERT_EQ(cameras.size(), 1u);
  const SyntheticCameraConfig& c = cameras[0];
  EXPECT_EQ(c.name, "Studio");
  ASSERT_EQ(c.formats.size(), 3u);
  EXPECT_TRUE(IsEqualGUID(c.formats[0].subtype, MEDIASUBTYPE_YUY2));
  EXPECT_EQ(c.formats[0].width, 32);
  EXPECT_EQ(c.formats[0].height, 24);
  EXPECT_TRUE(IsEqualGUID(c.formats[1].subtype, MEDIASUBTYPE_RGB24));
  EXPECT_TRUE(IsEqualGUID(c.formats[2].subtype, MEDIASUBTYPE_MJPG));
  EXPECT_EQ(c.formats[2].frameInterval, 1000000);
  EXPECT_FALSE(c.bRealTime);
  EXPECT_EQ(c.seed, 7u);
  EXPECT_EQ(c.noise, 0);
  EXPECT_EQ(std::vector<BYTE>(c.background, c.background + 3), (std::vector<BYTE>{0x10, 0x20, 0x30}));
  EXPECT_EQ(std::vector<BYTE>(c.object, c.object + 3), (std::vector<BYTE>{0xA0, 0xB0, 0xC0}));
  EXPECT_EQ(c.objectSize, 50);
  EXPECT_EQ(c.speed, 3);
  // Video inputs first, then the audio inputs that go with them, related both ways.
  struct Input {
    LONG type;
    LONG related;
  };
  // Each '+' item is a video connector, and an optional '/' part names its audio connector. Audio
  // inputs follow all video inputs, and related pairs them both ways: tuner video 0 with audio 3,
  // composite 1 with line audio 4, and svideo with none (-1).
  const Input expected[] = {{PhysConn_Video_Tuner, 3},
                            {PhysConn_Video_Composite, 4},
                            {PhysConn_Video_SVideo, -1},
                            {PhysConn_Audio_Tuner, 0},
                            {PhysConn_Audio_Line, 1}};
  ASSERT_EQ(c.inputs.size(), std::size(expected));
  for (size_t i = 0; i < c.inputs.size(); ++i) {
    EXPECT_EQ(c.inputs[i].physicalType, expected[i].type) << i;
    EXPECT_EQ(c.inputs[i].related, expected[i].related) << i;
  }
  ASSERT_EQ(c.pins.size(), 3u);
  EXPECT_TRUE(IsEqualGUID(c.pins[1], PIN_CATEGORY_PREVIEW));
  EXPECT_TRUE(IsEqualGUID(c.pins[2], PIN_CATEGORY_VIDEOPORT));
}

TEST(TestCameraSyntax, ACameraWithAnErrorIsLeftOutAndNamed) {
  // Cases include a missing name, an option without a value, out-of-range numbers such as fps 0 or
  // 241, noise 65, speed 1001 or a seed past 32 bits, and short or non-hex colours. Others give an
  // unknown option, subtype, input or pin, an empty or malformed format, a duplicate pin, or a
  // second audio part.
  const char* const bad[] = {
      ":fps=10",
      "Cam:fps",
      "Cam:fps=0",
      "Cam:fps=241",
      "Cam:fps=-5",
      "Cam:fps=12x",
      "Cam:colour=FF0000",
      "Cam:background=FF00",
      "Cam:background=GG0000",
      "Cam:pace=slow",
      "Cam:formats=320",
      "Cam:formats=320x240/RGB32",
      "Cam:formats=0x240",
      "Cam:formats=5000x10",
      "Cam:formats=",
      "Cam:inputs=hdmi",
      "Cam:inputs=tuner/radio",
      "Cam:inputs=tuner/line/mic",
      "Cam:pins=capture+capture",
      "Cam:pins=still",
      "Cam:noise=65",
      "Cam:size=0",
      "Cam:speed=1001",
      "Cam:seed=4294967296",
  };
  for (const char* entry : bad) {
    std::vector<std::string> errors;
    // The bad entry sits second, between two good ones. Only it is dropped, and the single error
    // names it by its place, counting from 1.
    const std::string text = std::string("Good;") + entry + ";Also Good";
    EXPECT_EQ(Names(ParseTestCameras(text, &errors)), (std::vector<std::string>{"Good", "Also Good"})) << entry;
    ASSERT_EQ(errors.size(), 1u) << entry;
    // rfind at position 0 is a starts-with check.
    EXPECT_EQ(errors[0].rfind("camera 2 (", 0), 0u) << errors[0];
  }
}

// Bytes above 0x7F are allowed in a name, but must never count as hex or decimal digits, as a
// subtype or as an option key.
TEST(TestCameraSyntax, BytesAboveAsciiAreTextNotDigits) {
  struct Case {
    const char* entry;
    bool bGood;
  };
  const Case cases[] = {
      {"Cam\xC3\xA9ra", true},
      {"Cam:background=\xC3\xA9\xC3\xA9\xC3\xA9", false},
      {"Cam:object=\xFF\xFF\xFF\xFF\xFF\xFF", false},
      {"Cam:object=A0B0\xB2\xB3", false},
      {"Cam:fps=\xB9\xB2", false},
      {"Cam:formats=32x24/\xC3\xA9", false},
      {"Cam:\xC3\xA9=1", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> errors;
    const std::vector<SyntheticCameraConfig> cameras = ParseTestCameras(c.entry, &errors);
    EXPECT_EQ(cameras.size(), c.bGood ? 1u : 0u) << c.entry;
    EXPECT_EQ(errors.size(), c.bGood ? 0u : 1u) << c.entry;
  }
}

TEST(TestCameraSyntax, AOneRowCameraDrawsAnObjectThatFitsIt) {
  std::vector<std::string> errors;
  const std::vector<SyntheticCameraConfig> cameras =
      ParseTestCameras("Strip:formats=8x1+1x1,noise=0,size=100,speed=1,background=000000,object=FFFFFF", &errors);
  ASSERT_EQ(cameras.size(), 1u);
  for (const DeviceFormat& format : cameras[0].formats) {
    // Frame 2 has the square one pixel in from the left; its side is the picture's height.
    std::vector<BYTE> bgr(size_t(format.width) * 3 + 3, 0x5A);
    RenderScene(cameras[0], {}, format.width, format.height, 2, bgr.data());
    // Counts white bytes in the picture only: one white pixel gives 3 bytes when the picture is 8
    // wide, and none when it is 1 wide.
    const long lit = std::count(bgr.begin(), bgr.end() - 3, 0xFF);
    EXPECT_EQ(lit, format.width > 1 ? 3 : 0) << format.width << " wide";
    EXPECT_EQ(std::vector<BYTE>(bgr.end() - 3, bgr.end()), std::vector<BYTE>(3, 0x5A)) << format.width << " wide";
  }
}

TEST(Bstr, KeepsLengthAndText) {
  // "Desk Camera" is 11 characters long. A null source allocates nothing and has length 0, and an
  // empty string also has length 0.
  const BSTR bstr = SysAllocString(u"Desk Camera");
  ASSERT_NE(bstr, nullptr);
  EXPECT_EQ(SysStringLen(bstr), 11u);
  EXPECT_EQ(std::u16string(bstr), u"Desk Camera");
  SysFreeString(bstr);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  const BSTR empty = SysAllocString(u"");
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST(DeviceEnumerator, ListsTheTestCamerasInOrderWithDuplicates) {
  // Order and duplicates are kept, and the non-ASCII name must come back as the same UTF-16 text.
  CTestCameras cameras("Desk Camera;Door:pace=fast;Desk Camera;Kamera Küche");
  const std::vector<CComPtr<IMoniker>> monikers = VideoInputMonikers();
  std::vector<std::u16string> names;
  for (const auto& pMoniker : monikers) names.push_back(FriendlyName(pMoniker));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Desk Camera", u"Door", u"Desk Camera", u"Kamera Küche"}));
}

TEST(DeviceEnumerator, AnEmptyCategoryGivesNoEnumerator) {
  CComPtr<ICreateDevEnum> pDevEnum;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                             reinterpret_cast<void**>(&pDevEnum)),
            S_OK);
  struct Case {
    const char* name;
    const char* pCameras;
    const CLSID* pCategory;
  };
  // No variable, an empty list, a list whose every entry fails to parse, or a category other than
  // video input each give S_FALSE.
  const Case cases[] = {
      {"no variable", nullptr, &CLSID_VideoInputDeviceCategory},
      {"empty variable", "", &CLSID_VideoInputDeviceCategory},
      {"only broken cameras", ":x=1;Cam:y", &CLSID_VideoInputDeviceCategory},
      {"another category", "Desk Camera", &CLSID_SystemDeviceEnum},
  };
  for (const Case& c : cases) {
    CTestCameras cameras(c.pCameras);
    // Preset to a non-null value, so the test can see the call write nullptr.
    IEnumMoniker* pEnum = reinterpret_cast<IEnumMoniker*>(1);
    EXPECT_EQ(pDevEnum->CreateClassEnumerator(*c.pCategory, &pEnum, 0), S_FALSE) << c.name;
    EXPECT_EQ(pEnum, nullptr) << c.name;
  }
  // A null out pointer is refused with E_POINTER.
  EXPECT_EQ(pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, nullptr, 0), E_POINTER);
}

TEST(DeviceEnumerator, PropertyBagHoldsOnlyTheFriendlyName) {
  CTestCameras cameras("Desk Camera");
  const std::vector<CComPtr<IMoniker>> monikers = VideoInputMonikers();
  ASSERT_EQ(monikers.size(), 1u);
  CComPtr<IPropertyBag> pBag;
  ASSERT_EQ(monikers[0]->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)), S_OK);
  VARIANT var;
  VariantInit(&var);
  // A name the bag lacks gives E_INVALIDARG. Asking for VT_I4 gives a type mismatch, so the
  // caller's vt is checked. With VT_BSTR and a null bstrVal, the bag supplies a string that
  // VariantClear frees.
  EXPECT_EQ(pBag->Read(u"DevicePath", &var, nullptr), E_INVALIDARG);
  var.vt = VT_I4;
  EXPECT_EQ(pBag->Read(u"FriendlyName", &var, nullptr), DISP_E_TYPEMISMATCH);
  var.vt = VT_BSTR;
  var.bstrVal = nullptr;
  ASSERT_EQ(pBag->Read(u"FriendlyName", &var, nullptr), S_OK);
  EXPECT_EQ(std::u16string(var.bstrVal), u"Desk Camera");
  EXPECT_EQ(VariantClear(&var), S_OK);
  EXPECT_EQ(var.vt, VT_EMPTY);
  void* pOther = nullptr;
  // The moniker's storage offers only the property bag; any other interface fails and sets the out
  // pointer to null.
  EXPECT_EQ(monikers[0]->BindToStorage(nullptr, nullptr, IID_IBaseFilter, &pOther), E_NOINTERFACE);
  EXPECT_EQ(pOther, nullptr);
}

TEST(DeviceEnumerator, EachBindMakesANewSourceFilter) {
  // Two binds of one moniker give two separate filters, both of the capture source class.
  CTestCameras cameras("Desk Camera");
  CComPtr<IBaseFilter> pFirst = BindCamera(0);
  CComPtr<IBaseFilter> pSecond = BindCamera(0);
  ASSERT_TRUE(pFirst && pSecond);
  EXPECT_NE(pFirst.p(), pSecond.p());
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(pFirst->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_VideoCaptureSource));
}

// The pins of a source filter: names, directions and categories, by camera.
TEST(DeviceEnumerator, SourcePinsFollowTheCamera) {
  // One input adds no pin, while two inputs add an Analog Video In input pin after the outputs.
  // pins= gives the output pins in the order listed, named VP, Preview and Capture.
  struct Pin {
    std::u16string name;
    PIN_DIRECTION dir;
    const GUID* pCategory;
  };
  struct Case {
    const char* pCamera;
    std::vector<Pin> pins;
  };
  const Case cases[] = {
      {"Webcam", {{u"Capture", PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE}}},
      {"One input:inputs=composite", {{u"Capture", PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE}}},
      {"Card:inputs=tuner+composite",
       {{u"Capture", PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE},
        {u"Analog Video In", PINDIR_INPUT, &PIN_CATEGORY_ANALOGVIDEOIN}}},
      {"Port:pins=videoport+preview+capture",
       {{u"VP", PINDIR_OUTPUT, &PIN_CATEGORY_VIDEOPORT},
        {u"Preview", PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW},
        {u"Capture", PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE}}},
  };
  for (const Case& c : cases) {
    CTestCameras cameras(c.pCamera);
    CComPtr<IBaseFilter> pSource = BindCamera(0);
    ASSERT_TRUE(pSource) << c.pCamera;
    CComPtr<IEnumPins> pEnum;
    ASSERT_EQ(pSource->EnumPins(&pEnum), S_OK);
    for (const Pin& expected : c.pins) {
      IPin* pPin = nullptr;
      ASSERT_EQ(pEnum->Next(1, &pPin, nullptr), S_OK) << c.pCamera;
      // The CComPtr holds its own reference, so the reference from Next is released at once.
      CComPtr<IPin> pHeld(pPin);
      pPin->Release();
      PIN_INFO info{};
      ASSERT_EQ(pHeld->QueryPinInfo(&info), S_OK);
      // QueryPinInfo returns the owning filter with a reference, which is released at once.
      info.pFilter->Release();
      EXPECT_EQ(std::u16string(info.achName), expected.name) << c.pCamera;
      EXPECT_EQ(info.dir, expected.dir) << c.pCamera;
      CComPtr<IKsPropertySet> pProps;
      ASSERT_EQ(pHeld.QueryInterface(IID_IKsPropertySet, &pProps), S_OK);
      GUID category = GUID_NULL;
      DWORD cb = 0;
      // A GUID-sized buffer returns the category with 16 bytes written. The pin reports get-only
      // support, refuses Set, and rejects another property id or property set. A 15-byte buffer
      // gives E_UNEXPECTED.
      EXPECT_EQ(pProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &cb),
                S_OK);
      EXPECT_EQ(cb, sizeof(GUID));
      EXPECT_TRUE(IsEqualGUID(category, *expected.pCategory)) << c.pCamera;
      DWORD support = 0;
      EXPECT_EQ(pProps->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
      EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET);
      EXPECT_EQ(pProps->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category),
                E_PROP_ID_UNSUPPORTED);
      EXPECT_EQ(pProps->Get(AMPROPSETID_Pin, 1, nullptr, 0, &category, sizeof category, &cb), E_PROP_ID_UNSUPPORTED);
      EXPECT_EQ(pProps->Get(IID_IPin, 0, nullptr, 0, &category, sizeof category, &cb), E_PROP_SET_UNSUPPORTED);
      EXPECT_EQ(pProps->Get(AMPROPSETID_Pin, 0, nullptr, 0, &category, 15, &cb), E_UNEXPECTED);
    }
    IPin* pExtra = nullptr;
    // After the listed pins, the enumerator must be exhausted.
    EXPECT_EQ(pEnum->Next(1, &pExtra, nullptr), S_FALSE) << c.pCamera;
  }
}

}  // namespace
