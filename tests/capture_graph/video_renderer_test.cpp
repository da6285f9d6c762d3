// The windowless renderer: its mode and input, frames handed from a streaming thread
// and painted on the user-interface thread (newest only), the source and destination
// rectangles, the border colour, repainting and the current image.
#include "graph_support.h"
#include "test_filters.h"
#include "test_frames.h"
#include "window_support.h"

#include <qlafx/ui_thread_call.h>
#include <qlcom/com.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/video_renderer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
// Four distinct colours, so any pixel tells which quarter of the picture it came from.
constexpr Quarters kQuarters{RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(200, 200, 0)};

CComPtr<IBaseFilter> NewRenderer() { return CreateFilter<IBaseFilter>(CLSID_VideoMixingRenderer, IID_IBaseFilter); }

// Puts a renderer into windowless mode and gives back its control.
CComPtr<IVMRWindowlessControl> MakeWindowless(IBaseFilter* pRenderer) {
  // Gives back null if the filter has no config interface or refuses windowless mode; SetUp
  // asserts on it.
  CComPtr<IVMRFilterConfig> config;
  CComPtr<IVMRWindowlessControl> control;
  if (SUCCEEDED(pRenderer->QueryInterface(IID_IVMRFilterConfig, reinterpret_cast<void**>(&config))) &&
      SUCCEEDED(config->SetRenderingMode(VMRMode_Windowless))) {
    pRenderer->QueryInterface(IID_IVMRWindowlessControl, reinterpret_cast<void**>(&control));
  }
  return control;
}

class VideoRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_control);
    ASSERT_TRUE(IsWindow(m_window.hwnd()));
    ASSERT_EQ(m_control->SetVideoClippingWindow(m_window.hwnd()), S_OK);
  }
  void TearDown() override {
    m_renderer->Stop();
    // Only a test that connected has a source to stop.
    if (m_source) (*m_source)->Stop();
  }

  // A running source of width x height frames connected to the renderer.
  void Connect(LONG width, LONG height) {
    // A negative height marks a top-down type, but the buffer size uses its magnitude:
    // Connect(176, -144) gives DibRowBytes(176) × 144 = 528 × 144 bytes.
    m_source = std::make_unique<FilterRef<CTestSource>>(
        CTestSource::Create({MakeRgb24Type(width, height)}, DibRowBytes(width) * (height < 0 ? -height : height)));
    ASSERT_EQ((*m_source)->Output()->Connect(PinOf(m_renderer, PINDIR_INPUT), nullptr), S_OK);
    ASSERT_EQ(m_renderer->Run(0), S_OK);
    ASSERT_EQ((*m_source)->Run(0), S_OK);
  }
  // Delivers the frame on a thread of its own, as a capture source's streaming thread.
  void Stream(const std::vector<BYTE>& frame, LONG length = -1) {
    // The push runs on a separate thread and is joined at once, so the renderer sees a thread
    // other than the window's and the test checks only after delivery is done.
    std::thread streaming(
        [&] { EXPECT_EQ((*m_source)->Push(frame.data(), length < 0 ? LONG(frame.size()) : length), S_OK); });
    streaming.join();
  }
  void ShowOver(const RECT& dest) {
    ASSERT_EQ(m_control->SetVideoPosition(nullptr, &dest), S_OK);
    // Pumping lets the window process what the position change queued before a test looks at
    // pixels.
    PumpWaitingMessages();
  }
  bool Shows(int x, int y, COLORREF colour) {
    return PumpUntil([&] { return m_window.Pixel(x, y) == colour; });
  }

  // Declared first, so the window is destroyed after the renderer that paints into it.
  TestWindow m_window{320, 240};
  CComPtr<IBaseFilter> m_renderer = NewRenderer();
  CComPtr<IVMRWindowlessControl> m_control = MakeWindowless(m_renderer);
  std::unique_ptr<FilterRef<CTestSource>> m_source;
};

TEST(VideoRendererMode, WindowlessControlIsOfferedOnlyInWindowlessMode) {
  CComPtr<IBaseFilter> renderer = NewRenderer();
  CComPtr<IVMRFilterConfig> config;
  ASSERT_EQ(renderer.QueryInterface(IID_IVMRFilterConfig, &config), S_OK);
  CComPtr<IVMRWindowlessControl> control;
  EXPECT_EQ(renderer.QueryInterface(IID_IVMRWindowlessControl, &control), E_NOINTERFACE);
  // Only windowless mode is accepted; windowed, renderless and 0 are all refused.
  for (DWORD mode : {VMRMode_Windowed, VMRMode_Renderless, DWORD{0}}) {
    EXPECT_EQ(config->SetRenderingMode(mode), E_INVALIDARG) << mode;
  }
  EXPECT_EQ(renderer.QueryInterface(IID_IVMRWindowlessControl, &control), E_NOINTERFACE);
  EXPECT_EQ(config->SetRenderingMode(VMRMode_Windowless), S_OK);
  EXPECT_EQ(renderer.QueryInterface(IID_IVMRWindowlessControl, &control), S_OK);

  // Once connected, a renderer that is not windowless stays so; one that is may be told again.
  CComPtr<IBaseFilter> late = NewRenderer();
  FilterRef<CTestSource> source(CTestSource::Create({MakeRgb24Type(32, 32)}, 32 * 32 * 3));
  ASSERT_EQ(source->Output()->Connect(PinOf(late, PINDIR_INPUT), nullptr), S_OK);
  CComPtr<IVMRFilterConfig> lateConfig;
  ASSERT_EQ(late.QueryInterface(IID_IVMRFilterConfig, &lateConfig), S_OK);
  // A connected renderer not yet windowless can no longer become so; the windowless one below,
  // once connected, may be told again.
  EXPECT_EQ(lateConfig->SetRenderingMode(VMRMode_Windowless), VFW_E_WRONG_STATE);
  source->Output()->Disconnect();
  PinOf(late, PINDIR_INPUT)->Disconnect();
  ASSERT_EQ(source->Output()->Connect(PinOf(renderer, PINDIR_INPUT), nullptr), S_OK);
  EXPECT_EQ(config->SetRenderingMode(VMRMode_Windowless), S_OK);
}

TEST(VideoRendererMode, InputTakesRgb24VideoWithAVideoInfoBlockOnly) {
  CMediaType deep = MakeRgb24Type(64, 48);
  // Claims the RGB24 subtype but 32 bits a pixel, so the subtype alone cannot pass.
  reinterpret_cast<VIDEOINFOHEADER*>(deep.Format())->bmiHeader.biBitCount = 32;
  CMediaType noBlock = MakeRgb24Type(64, 48);
  noBlock.ResetFormatBuffer();
  CMediaType audio = MakeRgb24Type(64, 48);
  audio.SetType(&MEDIATYPE_Audio);
  const struct {
    const char* what;
    CMediaType type;
    HRESULT want;
  } cases[] = {
      {"bottom-up RGB24", MakeRgb24Type(64, 48), S_OK},
      {"top-down RGB24", MakeRgb24Type(64, -48), S_OK},
      {"YUY2", MakeVideoType(MEDIASUBTYPE_YUY2, 64, 48, 333333), S_FALSE},
      {"RGB24 subtype with 32 bits a pixel", deep, S_FALSE},
      {"no format block", noBlock, S_FALSE},
      {"audio", audio, S_FALSE},
      {"wider than any picture", MakeRgb24Type(20000, 48), S_FALSE},
  };
  CComPtr<IBaseFilter> renderer = NewRenderer();
  CComPtr<IPin> input = PinOf(renderer, PINDIR_INPUT);
  // A refused type gives S_FALSE rather than a failure code.
  for (const auto& c : cases) EXPECT_EQ(input->QueryAccept(&c.type), c.want) << c.what;
}

TEST_F(VideoRendererTest, NativeSizeIsTheConnectedVideosSize) {
  LONG width = -1;
  LONG height = -1;
  EXPECT_EQ(m_control->GetNativeVideoSize(&width, &height, nullptr, nullptr), VFW_E_NOT_CONNECTED);
  Connect(176, -144);
  LONG arWidth = 0;
  LONG arHeight = 0;
  ASSERT_EQ(m_control->GetNativeVideoSize(&width, &height, &arWidth, &arHeight), S_OK);
  EXPECT_EQ(width, 176);
  EXPECT_EQ(height, 144);
  // Cross-multiplied so that 176:144 and any reduced form such as 11:9 both pass.
  EXPECT_EQ(arWidth * 144, arHeight * 176);
  EXPECT_EQ(m_control->GetNativeVideoSize(nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(VideoRendererTest, FramesArePaintedOnTheUserInterfaceThreadOnly) {
  Connect(160, 120);
  ShowOver(RECT{0, 0, 320, 240});
  m_window.Fill(kWhite);
  BYTE* pDib = nullptr;
  EXPECT_EQ(m_control->GetCurrentImage(&pDib), E_FAIL) << "no frame yet";
  Stream(QuarterFrame(160, 120, kQuarters));

  // The streaming thread has handed the frame over and painted nothing; the still image
  // is that frame already, before the user-interface thread has shown it.
  EXPECT_EQ(m_window.Pixel(80, 60), kWhite);
  ASSERT_EQ(m_control->GetCurrentImage(&pDib), S_OK);
  EXPECT_EQ(DibPixel(pDib, 0, 0), kQuarters.topLeft);
  CoTaskMemFree(pDib);
  pDib = nullptr;

  // 160 × 120 stretched over 320 × 240: (80, 60) lies in the top-left quarter, (240, 60)
  // top-right, (80, 180) bottom-left.
  ASSERT_TRUE(Shows(80, 60, kQuarters.topLeft));
  EXPECT_EQ(m_window.Pixel(240, 60), kQuarters.topRight);
  EXPECT_EQ(m_window.Pixel(80, 180), kQuarters.bottomLeft);
  EXPECT_EQ(m_window.Pixel(319, 239), kQuarters.bottomRight);
  ASSERT_EQ(m_control->GetCurrentImage(&pDib), S_OK);
  EXPECT_EQ(DibPixel(pDib, 0, 0), kQuarters.topLeft);
  CoTaskMemFree(pDib);
}

TEST_F(VideoRendererTest, OnlyTheNewestFrameIsShownAndOnlyOnce) {
  Connect(64, 48);
  ShowOver(RECT{0, 0, 64, 48});
  const COLORREF colours[] = {RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3), RGB(4, 4, 4), RGB(90, 10, 10)};
  for (COLORREF colour : colours) Stream(SolidFrame(64, 48, colour));
  ASSERT_TRUE(Shows(10, 10, colours[4]));

  // The five frames made one hand-over: nothing is left to paint over the window.
  m_window.Fill(kWhite);
  PumpWaitingMessages();
  EXPECT_EQ(m_window.Pixel(10, 10), kWhite);
  BYTE* pDib = nullptr;
  ASSERT_EQ(m_control->GetCurrentImage(&pDib), S_OK);
  EXPECT_EQ(DibPixel(pDib, 10, 10), colours[4]);
  CoTaskMemFree(pDib);
}

// While the user-interface thread pauses, the frames that arrive are still painted.
TEST_F(VideoRendererTest, FramesArePaintedWhileTheUserInterfaceThreadPauses) {
  Connect(64, 48);
  ShowOver(RECT{0, 0, 64, 48});
  m_window.Fill(kWhite);
  const std::vector<BYTE> frame = SolidFrame(64, 48, RGB(90, 10, 10));
  std::atomic<bool> delivered{false};
  std::thread streaming([&] {
    EXPECT_EQ((*m_source)->Push(frame.data(), LONG(frame.size())), S_OK);
    delivered = true;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!delivered && std::chrono::steady_clock::now() < end) Sleep(10);
  // The hand-over is queued by now, unless a pause has painted it already.
  Sleep(10);
  streaming.join();
  EXPECT_EQ(m_window.Pixel(10, 10), RGB(90, 10, 10));
}

TEST_F(VideoRendererTest, SourcePartIsStretchedOverTheDestination) {
  Connect(160, 120);
  Stream(QuarterFrame(160, 120, kQuarters));
  const struct {
    const char* what;
    bool wholeSource;
    RECT source;
    RECT dest;
    POINT inside;
    COLORREF shows;
  } cases[] = {
      {"the whole picture at its size", true, {}, {0, 0, 160, 120}, {159, 119}, kQuarters.bottomRight},
      {"the whole picture at a third", true, {}, {100, 100, 154, 140}, {110, 130}, kQuarters.bottomLeft},
      {"the top-right quarter", false, {80, 0, 160, 60}, {10, 10, 110, 60}, {12, 58}, kQuarters.topRight},
      {"a source past the picture's edge", false, {0, 60, 500, 500}, {0, 0, 320, 240}, {5, 5}, kQuarters.bottomLeft},
      {"a destination past the window's edge", true, {}, {160, 120, 480, 360}, {319, 239}, kQuarters.topLeft},
  };
  for (const auto& c : cases) {
    m_window.Fill(kWhite);
    ASSERT_EQ(m_control->SetVideoPosition(c.wholeSource ? nullptr : &c.source, &c.dest), S_OK) << c.what;
    EXPECT_TRUE(Shows(c.inside.x, c.inside.y, c.shows)) << c.what;
    // The pixel just left of the destination must stay white: only the destination is painted.
    if (c.dest.left > 0) {
      EXPECT_EQ(m_window.Pixel(c.dest.left - 1, c.dest.top), kWhite) << c.what;
    }
  }

  // The inverted rectangle has left greater than right and the empty one has zero width, so both
  // are refused as source or destination.
  const RECT good{0, 0, 10, 10};
  const RECT inverted{10, 0, 0, 10};
  const RECT empty{5, 5, 5, 9};
  EXPECT_EQ(m_control->SetVideoPosition(&inverted, &good), E_INVALIDARG);
  EXPECT_EQ(m_control->SetVideoPosition(&empty, &good), E_INVALIDARG);
  EXPECT_EQ(m_control->SetVideoPosition(nullptr, &inverted), E_INVALIDARG);
}

// Every pixel its own colour: an unstretched picture, shifted past the window's left edge,
// lands pixel for pixel with its channels in place.
TEST_F(VideoRendererTest, UnstretchedPicturesArePaintedPixelForPixel) {
  constexpr LONG kWidth = 100;
  constexpr LONG kHeight = 30;
  // Every pixel of the 100 × 30 picture gets a different colour, so a shifted or swapped pixel
  // cannot pass.
  const auto colourAt = [](LONG x, LONG y) { return RGB(BYTE(x * 2 + 1), BYTE(y * 7 + 3), BYTE(x + y + 5)); };
  std::vector<BYTE> frame(size_t(DibRowBytes(kWidth) * kHeight));
  for (LONG y = 0; y < kHeight; ++y) {
    for (LONG x = 0; x < kWidth; ++x) {
      // Rows are stored bottom-up; DibRowBytes(100) is 300, already a multiple of four.
      BYTE* p = &frame[size_t(DibRowBytes(kWidth) * (kHeight - 1 - y) + 3 * x)];
      p[0] = GetBValue(colourAt(x, y));
      p[1] = GetGValue(colourAt(x, y));
      p[2] = GetRValue(colourAt(x, y));
    }
  }
  Connect(kWidth, kHeight);
  // The destination starts 13 pixels left of the window, so window column x shows picture column x
  // + 13, and 87 columns are visible.
  ShowOver(RECT{-13, 4, kWidth - 13, 4 + kHeight});
  Stream(frame);
  ASSERT_TRUE(Shows(0, 4, colourAt(13, 0)));
  for (LONG y = 0; y < kHeight; ++y) {
    for (LONG x = 0; x < kWidth - 13; ++x) {
      ASSERT_EQ(m_window.Pixel(int(x), int(y + 4)), colourAt(x + 13, y)) << x << "," << y;
    }
  }
}

TEST_F(VideoRendererTest, BorderColourFillsTheDestinationUntilTheFirstFrame) {
  Connect(64, 48);
  m_window.Fill(kWhite);
  ASSERT_EQ(m_control->SetBorderColor(RGB(0, 0, 255)), S_OK);
  ShowOver(RECT{20, 20, 84, 68});
  EXPECT_TRUE(Shows(20, 20, RGB(0, 0, 255)));
  EXPECT_EQ(m_window.Pixel(19, 20), kWhite) << "only the destination";

  // 64 × 47 × 3 = 9024 bytes, one 192-byte row short of 9216, so the frame is dropped and the
  // border stays.
  Stream(SolidFrame(64, 48, RGB(9, 99, 199)), 64 * 47 * 3);  // one row short: dropped
  PumpWaitingMessages();
  EXPECT_EQ(m_window.Pixel(20, 20), RGB(0, 0, 255));
  Stream(SolidFrame(64, 48, RGB(9, 99, 199)));
  EXPECT_TRUE(Shows(20, 20, RGB(9, 99, 199)));
}

TEST_F(VideoRendererTest, RepaintDrawsTheLastFrameIntoTheGivenContext) {
  Connect(64, 48);
  ShowOver(RECT{0, 0, 64, 48});
  Stream(QuarterFrame(64, 48, kQuarters));
  ASSERT_TRUE(Shows(63, 0, kQuarters.topRight));
  m_window.Fill(kWhite);
  HDC dc = GetDC(m_window.hwnd());
  EXPECT_EQ(m_control->RepaintVideo(m_window.hwnd(), dc), S_OK);
  ReleaseDC(m_window.hwnd(), dc);
  EXPECT_EQ(m_window.Pixel(63, 0), kQuarters.topRight);
  EXPECT_EQ(m_window.Pixel(0, 47), kQuarters.bottomLeft);

  // A null window is refused, and so is a null clipping window.
  EXPECT_EQ(m_control->RepaintVideo(nullptr, dc), E_INVALIDARG);
  EXPECT_EQ(m_control->SetVideoClippingWindow(nullptr), E_INVALIDARG);
}

TEST_F(VideoRendererTest, CurrentImageIsAPackedBottomUpCopyOfTheLastFrameShown) {
  const struct {
    LONG width;
    LONG height;  // negative: the source sends top-down rows
  } cases[] = {{64, 48}, {64, -48}, {30, 21}, {30, -21}};
  BYTE tint = 0;
  for (const auto& c : cases) {
    const LONG height = c.height < 0 ? -c.height : c.height;
    // The tint rises each case, so the top-left colour never matches the previous case's image and
    // the wait below cannot pass early.
    const Quarters q{RGB(200, ++tint, 0), RGB(0, 200, tint), RGB(tint, 0, 200), RGB(200, 200, tint)};
    // The previous case's renderer and source are stopped before the old source is dropped and a
    // new one connected.
    if (m_source) {
      m_renderer->Stop();
      (*m_source)->Stop();
      m_source.reset();
    }
    Connect(c.width, c.height);
    Stream(QuarterFrame(c.width, height, q, c.height < 0));
    BYTE* pDib = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      // Frees the last attempt's image on each retry; CoTaskMemFree of null does nothing.
      CoTaskMemFree(pDib);
      pDib = nullptr;
      return SUCCEEDED(m_control->GetCurrentImage(&pDib)) && DibPixel(pDib, 0, 0) == q.topLeft;
    }));
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(pDib);
    EXPECT_EQ(header->biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(header->biWidth, c.width);
    EXPECT_EQ(header->biHeight, height);
    EXPECT_EQ(header->biPlanes, 1);
    EXPECT_EQ(header->biBitCount, 32);
    EXPECT_EQ(header->biCompression, BI_RGB);
    // Packed 32-bit rows have no padding: 30 × 21 gives 30 × 21 × 4 = 2520 bytes even though the
    // source's rows were 92 bytes.
    EXPECT_EQ(header->biSizeImage, DWORD(c.width * height * 4));
    EXPECT_EQ(header->biClrUsed, 0u);
    EXPECT_EQ(DibPixel(pDib, c.width - 1, 0), q.topRight) << c.width << "x" << c.height;
    EXPECT_EQ(DibPixel(pDib, 0, height - 1), q.bottomLeft) << c.width << "x" << c.height;
    EXPECT_EQ(DibPixel(pDib, c.width - 1, height - 1), q.bottomRight) << c.width << "x" << c.height;
    CoTaskMemFree(pDib);
  }
  EXPECT_EQ(m_control->GetCurrentImage(nullptr), E_POINTER);
}

// Frames of arbitrary bytes at widths around the converter's blocks of eight pixels and
// its end-of-row margin: the current image holds every pixel's three bytes and a zero
// fourth byte, and the window shows every pixel, unstretched and stretched in height.
TEST_F(VideoRendererTest, EveryByteOfAFrameReachesTheImageAndTheWindow) {
  const struct {
    LONG width;
    LONG height;  // negative: the source sends top-down rows
  } cases[] = {{1, 3}, {7, -3}, {9, 4}, {10, -2}, {11, 3}, {17, 5}, {18, -3}, {33, 2}, {100, -4}, {161, 3}};
  uint32_t state = 12345;
  // A fixed seed makes the bytes the same on every run; the top byte of the state is used.
  const auto nextByte = [&state] {
    state = state * 1664525u + 1013904223u;
    return BYTE(state >> 24);
  };
  for (const auto& c : cases) {
    const LONG height = c.height < 0 ? -c.height : c.height;
    if (m_source) {
      m_renderer->Stop();
      (*m_source)->Stop();
      m_source.reset();
    }
    Connect(c.width, c.height);
    ShowOver(RECT{0, 0, c.width, height});
    // The row padding bytes are random too, but belong to no pixel and are never checked.
    std::vector<BYTE> frame(size_t(DibRowBytes(c.width) * height));
    for (BYTE& b : frame) b = nextByte();
    // Picture row y (from the top) as the source lays its rows out.
    const auto row = [&](LONG y) { return &frame[size_t(DibRowBytes(c.width) * (c.height < 0 ? y : height - 1 - y))]; };
    const auto colourAt = [&](LONG x, LONG y) { return RGB(row(y)[3 * x + 2], row(y)[3 * x + 1], row(y)[3 * x]); };
    std::vector<BYTE> expected;
    // The image is bottom-up, so image row r holds picture row height − 1 − r, each pixel as blue,
    // green, red and a zero byte.
    for (LONG r = 0; r < height; ++r) {
      for (LONG x = 0; x < c.width; ++x)
        expected.insert(expected.end(), {row(height - 1 - r)[3 * x], row(height - 1 - r)[3 * x + 1],
                                         row(height - 1 - r)[3 * x + 2], 0});
    }
    Stream(frame);
    ASSERT_TRUE(Shows(0, 0, colourAt(0, 0))) << c.width << "x" << c.height;
    BYTE* pDib = nullptr;
    ASSERT_EQ(m_control->GetCurrentImage(&pDib), S_OK);
    const BYTE* pPixels = pDib + sizeof(BITMAPINFOHEADER);
    EXPECT_EQ(std::vector<BYTE>(pPixels, pPixels + expected.size()), expected) << c.width << "x" << c.height;
    CoTaskMemFree(pDib);
    for (LONG y = 0; y < height; ++y) {
      for (LONG x = 0; x < c.width; ++x) ASSERT_EQ(m_window.Pixel(x, y), colourAt(x, y)) << x << "," << y;
    }

    // Doubling the height makes window row y show picture row y / 2: for height 3, rows 0 and 1
    // show row 0 and rows 4 and 5 show row 2.
    ShowOver(RECT{0, 0, c.width, 2 * height});
    ASSERT_TRUE(Shows(0, 2 * height - 1, colourAt(0, height - 1))) << c.width << "x" << c.height;
    for (LONG y = 0; y < 2 * height; ++y) {
      for (LONG x = 0; x < c.width; ++x) ASSERT_EQ(m_window.Pixel(x, y), colourAt(x, y / 2)) << x << "," << y;
    }
  }
}

TEST_F(VideoRendererTest, HandOverQueuedWhenTheRendererGoesIsDropped) {
  Connect(64, 48);
  ShowOver(RECT{0, 0, 64, 48});
  m_window.Fill(kWhite);
  Stream(SolidFrame(64, 48, RGB(5, 6, 7)));
  m_renderer->Stop();
  (*m_source)->Stop();
  m_source.reset();
  // The renderer goes while its hand-over may still be queued; pumping afterwards must paint
  // nothing.
  m_control.Release();
  m_renderer.Release();
  PumpWaitingMessages();
  EXPECT_EQ(m_window.Pixel(10, 10), kWhite);
  // A new renderer, so TearDown still has a filter to stop.
  m_renderer = NewRenderer();
}

}  // namespace
