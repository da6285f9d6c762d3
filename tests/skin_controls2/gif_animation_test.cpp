// The animation thread of the picture control: frame waits, start and stop (repeated,
// with a slow frame, from the destructor), and the composition of real frames with
// their places, transparency and disposal methods.
#include <qlafx/window_testing.h>
#include <qlcom/com_unknown.h>

#include <chrono>
#include <functional>
#include <thread>

#include "../skin/test_images.h"
#include "gif_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the message loop until the condition holds or ten seconds have passed.
bool WaitFor(const std::function<bool()>& condition) {
  // Messages are pumped between checks, so messages posted to this thread, such as by the
  // animation thread, are handled while waiting. The wait gives up with false after ten seconds.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What the fake frames record: which frame drew when, and whether two draws overlapped.
struct RenderLog {
  std::mutex mutex;
  std::vector<std::pair<int, Clock::time_point>> draws;
  // The number of Render calls in progress. If a call starts while this is not zero, two draws
  // overlapped.
  std::atomic<int> drawing{0};
  std::atomic<bool> overlapped{false};

  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return draws.size();
  }
};

// A frame picture that fills its rectangle with one colour and notes the time.
class FakeFrame : public CComUnknown, public IPicture {
 public:
  // The frame reports 4 x 4 pixels in HIMETRIC. slowMs holds each Render for that long before it
  // returns, which widens the time a stop can fall into a draw.
  FakeFrame(int index, COLORREF colour, RenderLog* log, int slowMs)
      : CComUnknown(nullptr), m_index(index), m_colour(colour), m_log(log), m_slowMs(slowMs) {}
  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IPicture) return GetInterface(static_cast<IPicture*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP get_Handle(OLE_HANDLE* handle) override {
    *handle = 0;
    return S_OK;
  }
  STDMETHODIMP get_Type(SHORT* type) override {
    *type = PICTYPE_BITMAP;
    return S_OK;
  }
  STDMETHODIMP get_Width(OLE_XSIZE_HIMETRIC* width) override {
    *width = PixelsToHimetric(4);
    return S_OK;
  }
  STDMETHODIMP get_Height(OLE_YSIZE_HIMETRIC* height) override {
    *height = PixelsToHimetric(4);
    return S_OK;
  }
  STDMETHODIMP Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                      OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, LPCRECT) override {
    // Post-increment returns the count from before this call, so any value other than zero means
    // another draw is still running.
    if (m_log->drawing++ != 0) m_log->overlapped = true;
    {
      std::lock_guard<std::mutex> lock(m_log->mutex);
      m_log->draws.emplace_back(m_index, Clock::now());
    }
    HBRUSH brush = CreateSolidBrush(m_colour);
    const RECT area{x, y, x + cx, y + cy};
    FillRect(hdc, &area, brush);
    DeleteObject(brush);
    if (m_slowMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_slowMs));
    --m_log->drawing;
    return S_OK;
  }

 private:
  int m_index;
  COLORREF m_colour;
  RenderLog* m_log;
  int m_slowMs;
};

class Animation : public GifControlTest {
 protected:
  // Frames of the given delays (hundredths), each a 4 x 4 square along the diagonal.
  void UseFrames(const std::vector<int>& delays, int slowMs = 0, int dispose = 0) {
    // Frame i is placed at (4i, 4i) on a 20 x 20 picture and coloured kPalette[i % 4]. The drawing
    // surfaces are made after the frames are added.
    picture->m_bGif = TRUE;
    picture->m_cxPicture = 20;
    picture->m_cyPicture = 20;
    for (size_t i = 0; i < delays.size(); ++i) {
      GifFrame frame;
      IPicture* fake = nullptr;
      CComUnknown::QueryNew(new FakeFrame(static_cast<int>(i), kPalette[i % 4], &log, slowMs), IID_IPicture,
                            reinterpret_cast<void**>(&fake));
      frame.pImage = fake;
      fake->Release();
      frame.cx = frame.cy = 4;
      frame.x = frame.y = static_cast<int>(i) * 4;
      frame.nDelayCs = delays[i];
      frame.nDisposeMode = dispose;
      picture->m_frames.push_back(std::move(frame));
    }
    ASSERT_TRUE(picture->CreateDrawingSurfaces(20, 20));
  }

  RenderLog log;
};

// The delay in hundredths becomes milliseconds: 5 gives 50 and 100 gives 1000, while delays of 0
// to 4 give 100. -1 gives -10 as a DWORD, 4294967286, a wait the next tests end only by stopping.
TEST(FrameWait, ByDelay) {
  const struct {
    int delay;
    DWORD wait;
  } cases[] = {{0, 100}, {1, 100}, {4, 100}, {5, 50}, {100, 1000}, {65535, 655350}, {-1, 4294967286u}};
  for (const auto& c : cases) EXPECT_EQ(CGifPicture::FrameWait(c.delay), c.wait) << c.delay;
}

// Delays 5, 10 and 0 mean waits of 50, 100 and 100 ms. Frames must come in the order 0, 1, 2, 0,
// and the time between two draws must be at least the wait of the earlier frame.
TEST_F(Animation, EachFrameStaysAtLeastItsDelay) {
  UseFrames({5, 10, 0});
  EXPECT_FALSE(picture->StartAnimation()) << "an animation reports FALSE while its thread runs";
  ASSERT_TRUE(WaitFor([&] { return log.Count() >= 5; }));
  picture->StopAnimation();
  std::lock_guard<std::mutex> lock(log.mutex);
  for (size_t i = 0; i + 1 < log.draws.size(); ++i) {
    const int frame = log.draws[i].first;
    EXPECT_EQ(log.draws[i + 1].first, (frame + 1) % 3) << "frames in order";
    const auto shown = log.draws[i + 1].second - log.draws[i].second;
    EXPECT_GE(shown,
              std::chrono::milliseconds(CGifPicture::FrameWait(picture->m_frames[static_cast<size_t>(frame)].nDelayCs)))
        << "frame " << frame;
  }
}

// Frame 1 covers pixels 4 to 7, so pixel (4, 4) shows its colour. After the restart, the third
// draw is frame 1 again, so the animation goes on from the shown frame instead of skipping past
// it.
TEST_F(Animation, StopEndsAnEndlessWaitAndRestartGoesOnFromTheShownFrame) {
  UseFrames({0, -1, 0});
  picture->StartAnimation();
  ASSERT_TRUE(WaitFor([&] { return log.Count() >= 2; }));
  picture->StopAnimation();  // frame 1 waits for ever: only the stop ends it
  EXPECT_EQ(picture->m_hAnimThread, nullptr);
  EXPECT_EQ(picture->m_nFrameIndex, 1);
  EXPECT_EQ(Composed(4, 4), kGreen) << "the shown frame stays";
  picture->StartAnimation();
  ASSERT_TRUE(WaitFor([&] { return log.Count() >= 3; }));
  picture->StopAnimation();
  std::lock_guard<std::mutex> lock(log.mutex);
  EXPECT_EQ(log.draws[2].first, 1);
}

// Each frame takes 15 ms to draw. Odd rounds stop only after a new draw, and even rounds stop at
// once. Across the 20 rounds no two draws may overlap, and the frame list must stay intact.
TEST_F(Animation, RepeatedStartAndStopWithASlowFrame) {
  UseFrames({0, 0, 0}, 15);
  for (int round = 0; round < 20; ++round) {
    picture->StartAnimation();
    picture->StartAnimation();  // no second thread
    // before is captured when the lambda is made, so the wait is for a draw after this start.
    if (round % 2) WaitFor([&, before = log.Count()] { return log.Count() > before; });
    picture->StopAnimation();
    EXPECT_EQ(picture->m_hAnimThread, nullptr);
  }
  EXPECT_FALSE(log.overlapped) << "two threads drew at once";
  EXPECT_GT(log.Count(), 0u);
  EXPECT_EQ(picture->m_frames.size(), 3u);
}

// FreeImage must end the thread and empty the frames. Pumping afterwards must not bring another
// draw. The second half destroys the picture while its thread is still drawing.
TEST_F(Animation, FreeingAndDestroyingStopTheThreadFirst) {
  UseFrames({0, 0}, 5);
  picture->StartAnimation();
  ASSERT_TRUE(WaitFor([&] { return log.Count() >= 1; }));
  picture->FreeImage();
  EXPECT_EQ(picture->m_hAnimThread, nullptr);
  EXPECT_TRUE(picture->m_frames.empty());
  const size_t after = log.Count();
  PumpWaitingMessages();
  EXPECT_EQ(log.Count(), after) << "nothing draws once freed";

  UseFrames({0, 0}, 5);
  picture->StartAnimation();
  ASSERT_TRUE(WaitFor([&] { return log.Count() > after; }));
  picture.reset();  // the destructor, while the thread runs
}

// Real frames: the screen is 8 x 8 and the skin background yellow.
constexpr COLORREF kYellow = RGB(255, 255, 0);

class Composition : public GifControlTest {
 protected:
  // The background is cut from a yellow 200 x 150 bitmap at (10, 10, 110, 110), and the picture is
  // started at once.
  void LoadAndStart(const Bytes& gif) {
    ASSERT_TRUE(Load(gif));
    CBitmap screen;
    MakeBitmap(&screen, 200, 150, [](int, int) { return kYellow; });
    picture->SetBackground(10, 10, 110, 110, &screen);
    EXPECT_FALSE(picture->StartAnimation());
  }
  // Waits for the picture to show the expected pixels, then stops it.
  void Expect(const std::function<COLORREF(int, int)>& expected) {
    auto matches = [&] {
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if (Composed(x, y) != expected(x, y)) return false;
      return true;
    };
    EXPECT_TRUE(WaitFor(matches));
    picture->StopAnimation();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(Composed(x, y), expected(x, y)) << x << "," << y;
  }
  // True when (x, y) lies in the size x size square whose top-left corner is (left, top).
  static bool Inside(int x, int y, int left, int top, int size) {
    return x >= left && y >= top && x < left + size && y < top + size;
  }
};

// -1 & 0xFFFF is 0xFFFF, the same first argument that the last frame of the other tests gets. The
// 4 x 4 green part at (2, 2) has its first index, pixel (2, 2), set to the transparent white.
TEST_F(Composition, PartialFrameWithTransparencyOverTheFirst) {
  Bytes gif = GifHeader(8, 8, kPalette);
  Append(gif, ControlBlock(0, 1));
  Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kBlueIndex), kPaletteBits));
  Append(gif, ControlBlock(-1 & 0xFFFF, 1, kWhiteIndex));
  GifImage part = SolidImage(2, 2, 4, 4, kGreenIndex);
  part.indexes[0] = kWhiteIndex;  // transparent: the blue below shows
  Append(gif, ImageBlock(part, kPaletteBits));
  Trailer(gif);
  LoadAndStart(gif);
  Expect([](int x, int y) { return Inside(x, y, 2, 2, 4) && !(x == 2 && y == 2) ? kGreen : kBlue; });
}

// After the red 2 x 2 frame with control value 2, the whole picture goes back to the yellow skin
// background, not just the red area. Even frame 1's blue is gone once the green frame is drawn.
TEST_F(Composition, DisposalToBackgroundResetsTheWholePicture) {
  Bytes gif = GifHeader(8, 8, kPalette);
  Append(gif, ControlBlock(0, 1));
  Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kBlueIndex), kPaletteBits));
  Append(gif, ControlBlock(0, 2));
  Append(gif, ImageBlock(SolidImage(6, 6, 2, 2, kRedIndex), kPaletteBits));
  Append(gif, ControlBlock(0xFFFF, 1));
  Append(gif, ImageBlock(SolidImage(0, 0, 2, 2, kGreenIndex), kPaletteBits));
  Trailer(gif);
  LoadAndStart(gif);
  Expect([](int x, int y) { return Inside(x, y, 0, 0, 2) ? kGreen : kYellow; });
}

// Control value 3 puts back exactly the blue that lay under the red 4 x 4 square. The green frame
// then adds pixel (7, 7).
TEST_F(Composition, DisposalToPreviousRestoresExactlyTheArea) {
  Bytes gif = GifHeader(8, 8, kPalette);
  Append(gif, ControlBlock(0, 1));
  Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kBlueIndex), kPaletteBits));
  Append(gif, ControlBlock(0, 3));
  Append(gif, ImageBlock(SolidImage(2, 2, 4, 4, kRedIndex), kPaletteBits));
  Append(gif, ControlBlock(0xFFFF, 1));
  Append(gif, ImageBlock(SolidImage(7, 7, 1, 1, kGreenIndex), kPaletteBits));
  Trailer(gif);
  LoadAndStart(gif);
  Expect([](int x, int y) { return x == 7 && y == 7 ? kGreen : kBlue; });
  // The window shows the composed picture.
  HBITMAP shown = GrabWindow(parent.m_hWnd);
  EXPECT_EQ(PixelReader(shown)(10 + 3, 10 + 3), kBlue);
  EXPECT_EQ(PixelReader(shown)(10 + 7, 10 + 7), kGreen);
#ifdef QL_REVIEW_DIR
  SaveBitmapAsPng(shown, QL_REVIEW_DIR "/gif_picture.png");
#endif
  DeleteObject(shown);
}

}  // namespace
