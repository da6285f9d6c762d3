// The main window's finish on a desktop with a window manager (openbox), in server and
// in viewer mode: the program's own icon reaches the window manager in the sizes a
// desktop shows; a drag on the words of the title moves the window as one beside them
// does, and the title's buttons still answer; a panel centred over the window lies on
// the screen wherever the window is.
#include "desktop_fixture.h"

#include <cstdint>

namespace {

using namespace desktop;

// One picture of a window's _NET_WM_ICON: its pixels as 0xAARRGGBB, rows top-down.
struct IconPicture {
  int size = 0;
  std::vector<std::uint32_t> argb;

  std::uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * size + x]; }
};

// The square pictures of the window's icon as the window manager reads them.
std::vector<IconPicture> WindowIcon(const std::string& id) {
  const std::string text = CommandOutput("xprop -id " + id + " -notype -f _NET_WM_ICON 32c ' = $0+\\n' _NET_WM_ICON");
  std::vector<unsigned long> values;
  const size_t equals = text.find(" = ");
  if (equals == std::string::npos) return {};
  for (const char* p = text.c_str() + equals + 3; *p;) {
    char* end = nullptr;
    values.push_back(std::strtoul(p, &end, 10));
    if (end == p) break;
    p = end;
    while (*p == ',' || *p == ' ' || *p == '\n') ++p;
  }
  std::vector<IconPicture> pictures;
  for (size_t at = 0; at + 2 <= values.size();) {
    const size_t width = values[at], height = values[at + 1];
    if (width == 0 || width != height || at + 2 + width * height > values.size()) break;
    IconPicture picture{static_cast<int>(width), {}};
    for (size_t i = 0; i < width * height; ++i) picture.argb.push_back(static_cast<std::uint32_t>(values[at + 2 + i]));
    pictures.push_back(std::move(picture));
    at += 2 + width * height;
  }
  return pictures;
}

COLORREF ColourOf(std::uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }
int OpacityOf(std::uint32_t argb) { return static_cast<int>(argb >> 24); }

// The window's icon is the program's: a rounded tile whose corners are clear, a dark
// lens with a ring of the skins' accent colour, and the red dot of recording, in at
// least the sizes 16, 32 and 48. The pictures go to the review folder on the skins'
// background.
void CheckProgramIcon(const std::string& windowId, const char* reviewName) {
  const std::vector<IconPicture> pictures = WindowIcon(windowId);
  std::vector<int> sizes;
  for (const IconPicture& picture : pictures) sizes.push_back(picture.size);
  for (const int wanted : {16, 32, 48})
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), wanted), sizes.end()) << "no " << wanted << " pixel picture";
  Screen review;
  review.width = 8;
  for (const IconPicture& picture : pictures) review.width += picture.size + 8;
  review.height = 136;
  review.pixels.assign(static_cast<size_t>(review.width) * review.height, 0x222A34);
  int left = 8;
  for (const IconPicture& picture : pictures) {
    SCOPED_TRACE(std::to_string(picture.size) + " pixels");
    const int s = picture.size;
    EXPECT_EQ(OpacityOf(picture.At(0, 0)), 0) << "the tile's corner";
    EXPECT_EQ(OpacityOf(picture.At(s / 2, s / 2)), 0xFF);
    if (s >= 32) {
      const int lensX = s * 47 / 100, lensY = s / 2;
      EXPECT_TRUE(Near(ColourOf(picture.At(lensX, lensY)), RGB(0x0F, 0x14, 0x1A), 24)) << "the lens";
      EXPECT_TRUE(Near(ColourOf(picture.At(lensX + s * 26 / 100, lensY)), RGB(0x36, 0xA8, 0x9E), 24)) << "its ring";
      EXPECT_TRUE(Near(ColourOf(picture.At(s * 8 / 10, s * 2 / 10)), RGB(0xE0, 0x48, 0x3E), 24)) << "the dot";
    }
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x) {
        const std::uint32_t p = picture.At(x, y);
        std::uint32_t& out = review.pixels[static_cast<size_t>(8 + y) * review.width + left + x];
        std::uint32_t mixed = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          const std::uint32_t over = (p >> shift) & 0xFF, under = (out >> shift) & 0xFF;
          mixed |= ((over * OpacityOf(p) + under * (255 - OpacityOf(p))) / 255) << shift;
        }
        out = mixed;
      }
    left += s + 8;
  }
  if (!pictures.empty()) {
    EXPECT_TRUE(review.SaveAsPng(std::string(QL_REVIEW_DIR) + "/desktop-" + reviewName + ".png"));
  }
}

class DesktopFinishTest : public DesktopTest {
 protected:
  // A drag by the left button through the X server: pressed at the point, moved a pixel
  // (where a press on a label hands over to the window), then by the distance.
  static void Drag(POINT from, POINT by) {
    const auto at = [&](int dx, int dy) { return std::to_string(from.x + dx) + " " + std::to_string(from.y + dy); };
    EXPECT_EQ(std::system(("xdotool mousemove " + at(0, 0) + " mousedown 1 mousemove " + at(1, 1) +
                           " sleep 0.3 mousemove " + at(1 + by.x, 1 + by.y) + " sleep 0.3 mouseup 1 mousemove " +
                           std::to_string(kScreenWidth - 1) + " 0")
                              .c_str()),
              0);
  }

  // Drags the main window by the words of its title, then by the title band beside them:
  // each moves it by the distance dragged.
  void CheckTitleDrags() {
    const RECT title = SkinText(m_mainSkin, "TXT_Title");
    ASSERT_GT(title.right - title.left, 100);
    const struct {
      const char* name;
      POINT at;  // in the window
      POINT by;
    } drags[] = {{"the title's words", POINT{title.left + 30, (title.top + title.bottom) / 2}, POINT{100, 60}},
                 {"the band beside them", POINT{title.right + 8, (title.top + title.bottom) / 2}, POINT{-60, 40}}};
    for (const auto& drag : drags) {
      SCOPED_TRACE(drag.name);
      const RECT before = Geometry(m_mainId);
      Drag(POINT{before.left + drag.at.x, before.top + drag.at.y}, drag.by);
      // The window manager's move starts where the pointer is when it takes over: at the
      // press, or a pixel further.
      const POINT expected{before.left + drag.by.x, before.top + drag.by.y};
      EXPECT_TRUE(WaitUntil(
          [&] {
            const RECT now = Geometry(m_mainId);
            return std::abs(now.left - expected.x) <= 1 && std::abs(now.top - expected.y) <= 1;
          },
          std::chrono::seconds(5)))
          << "from " << before.left << "," << before.top << " to " << Geometry(m_mainId).left << ","
          << Geometry(m_mainId).top << ", not " << expected.x << "," << expected.y;
    }
    m_main = Geometry(m_mainId);
    m_well = Offset(kWell, TopLeft(m_main));
  }
};

TEST_F(DesktopFinishTest, ServerModeShowsTheIconDragsByTheTitleAndItsButtonsAnswer) {
  CheckProgramIcon(m_mainId, "icon-server");
  CheckTitleDrags();
  // The picture follows the window.
  EXPECT_TRUE(WaitUntil([&] { return PictureInTheWell(); })) << PictureShare(m_well);
  SaveReview("title-dragged");
  // A click on a title button is the button's.
  ClickMainButton("BTN_Minimize");
  EXPECT_TRUE(WaitUntil([&] { return Iconic(m_mainId); })) << "the minimise button did not answer";
}

class ViewerDesktopTest : public DesktopFinishTest {
 protected:
  void Launch() override { LaunchProgram(nullptr); }

  // Moves the main window through the window manager.
  void MoveMainWindow(POINT to) {
    EXPECT_EQ(std::system(
                  ("xdotool windowmove " + m_mainId + " " + std::to_string(to.x) + " " + std::to_string(to.y)).c_str()),
              0);
    EXPECT_TRUE(WaitUntil([&] {
      const RECT now = Geometry(m_mainId);
      return now.left == to.x && now.top == to.y;
    }));
    m_main = Geometry(m_mainId);
  }

  // Moves the main window to the point and opens the Connect panel over it: the panel's
  // box on the screen. The panel is cancelled again.
  RECT ConnectPanelOver(POINT mainAt, const char* reviewName) {
    MoveMainWindow(mainAt);
    ClickMainButton("BTN_Connect");
    std::string panelId;
    if (!WaitUntil([&] { return !(panelId = WindowId("^Connect Setting Pannel$")).empty(); })) {
      ADD_FAILURE() << "the Connect panel never showed";
      return RECT{};
    }
    const RECT panel = Geometry(panelId);
    SaveReview(reviewName);
    Click(Centre(Offset(SkinButton(m_workDir.Path() / "Skins" / "Connect.ini", "BTN_Cancel"), TopLeft(panel))));
    EXPECT_TRUE(WaitUntil([&] { return WindowId("^Connect Setting Pannel$").empty(); }));
    return panel;
  }
};

TEST_F(ViewerDesktopTest, ViewerModeShowsTheIconDragsByTheTitleKeepsTheConnectPanelOnTheScreenAndItsButtonsAnswer) {
  CheckProgramIcon(m_mainId, "icon-viewer");
  CheckTitleDrags();

  // The panel is taller than the viewer's window: at the screen's top it would reach
  // above it; at the right edge the window leaves no room for it.
  const int width = m_main.right - m_main.left;
  const POINT places[] = {{0, 0}, {kScreenWidth - width / 2, 100}};
  for (const POINT& place : places) {
    SCOPED_TRACE("the window at " + std::to_string(place.x) + "," + std::to_string(place.y));
    const RECT panel = ConnectPanelOver(place, place.x == 0 ? "connect-panel-top" : "connect-panel-right");
    EXPECT_EQ(panel.right - panel.left, 352);
    EXPECT_EQ(panel.bottom - panel.top, 448);
    EXPECT_GE(panel.left, 0);
    EXPECT_GE(panel.top, 0);
    EXPECT_LE(panel.right, kScreenWidth);
    EXPECT_LE(panel.bottom, kScreenHeight);
  }
  MoveMainWindow(POINT{0, 0});
  ClickMainButton("BTN_Minimize");
  EXPECT_TRUE(WaitUntil([&] { return Iconic(m_mainId); })) << "the minimise button did not answer";
}

}  // namespace
