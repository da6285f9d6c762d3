// Icons loaded from icon files with every size they hold, and a top-level window's big
// and small icon as the window system gets them.
#include <qlafx/cwnd.h>
#include <qlafx/icon.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An icon file with one opaque square of the colour (0xRRGGBB) for each size.
void WriteIconFile(const fs::path& path, const std::vector<int>& sizes, std::uint32_t colour) {
  // Six header bytes and one 16-byte directory entry per size come first, and each size's image is
  // appended after them, so for {16, 32, 48} the first image starts at offset 54.
  std::vector<std::uint8_t> file(6 + 16 * sizes.size(), 0);
  // Writes the low count bytes of v at offset at, least significant first, which is how the icon
  // format stores its numbers.
  const auto put = [&file](size_t at, std::uint32_t v, int count) {
    for (int i = 0; i < count; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(2, 1, 2);
  put(4, static_cast<std::uint32_t>(sizes.size()), 2);
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto s = static_cast<std::uint32_t>(sizes[i]);
    // Size of the one-bit AND mask, each row padded to a multiple of 32 bits: for 16 that is 4
    // bytes a row, 64 in all; for 48 it is 8 bytes a row, 384 in all.
    const std::uint32_t maskBytes = (s + 31) / 32 * 4 * s;
    const size_t entry = 6 + 16 * i, image = file.size();
    file[entry] = file[entry + 1] = static_cast<std::uint8_t>(s);
    // One plane at 32 bits a pixel; the byte count covers the 40-byte header, the pixels and the
    // mask, 40 + 1024 + 64 = 1128 for size 16, and the offset is where this image is about to be
    // appended.
    put(entry + 4, 1, 2);
    put(entry + 6, 32, 2);
    put(entry + 8, 40 + s * s * 4 + maskBytes, 4);
    put(entry + 12, static_cast<std::uint32_t>(image), 4);
    // Growing the vector zero-fills the new image, so the mask stays all zero and marks every
    // pixel as drawn.
    file.resize(image + 40 + s * s * 4 + maskBytes, 0);
    put(image, 40, 4);
    put(image + 4, s, 4);
    // The header's height counts the colour rows and the mask rows together, which is why it is
    // twice the size.
    put(image + 8, 2 * s, 4);
    put(image + 12, 1, 2);
    put(image + 14, 32, 2);
    for (std::uint32_t p = 0; p < s * s; ++p) put(image + 40 + 4 * p, 0xFF000000u | colour, 4);
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
}

HICON Load(const fs::path& path) {
  return static_cast<HICON>(LoadImage(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
}

class Icons : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time from sharing a folder.
    m_folder = fs::temp_directory_path() / ("ql-icons-" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
    WriteIconFile(m_folder / "big.ico", {16, 32, 48}, 0x36A89E);
    WriteIconFile(m_folder / "small.ico", {16}, 0xE0483E);
    std::FILE* text = std::fopen((m_folder / "text.ico").c_str(), "w");
    std::fputs("not an icon", text);
    std::fclose(text);
    // The title is what ShownSizes matches on to find this window among the top-level widgets.
    ASSERT_TRUE(m_window.CreateEx(0, WC_GENERIC, "icons", WS_POPUP | WS_VISIBLE, CRect(40, 50, 140, 150), nullptr, 0));
  }
  void TearDown() override {
    m_window.DestroyWindow();
    fs::remove_all(m_folder);
  }

  // The sizes of the icon the window system has for the window, smallest first.
  std::vector<int> ShownSizes() const {
    std::vector<int> sizes;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->windowTitle() == "icons")
        for (const QSize& size : widget->windowIcon().availableSizes()) sizes.push_back(size.width());
    std::sort(sizes.begin(), sizes.end());
    return sizes;
  }

  fs::path m_folder;
  CWnd m_window;
};

TEST_F(Icons, LoadOnlyFromIconFiles) {
  EXPECT_EQ(Load(m_folder / "missing.ico"), nullptr);
  EXPECT_EQ(Load(m_folder / "text.ico"), nullptr);
  // Without LR_LOADFROMFILE the name is looked up as a resource, and type 0 asks for a bitmap, so
  // neither call gives an icon from this file.
  EXPECT_EQ(LoadImage(nullptr, (m_folder / "big.ico").c_str(), IMAGE_ICON, 0, 0, 0), nullptr) << "no resources";
  EXPECT_EQ(LoadImage(nullptr, (m_folder / "big.ico").c_str(), 0, 0, 0, LR_LOADFROMFILE), nullptr) << "no bitmaps";
  HICON icon = Load(m_folder / "big.ico");
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
}

TEST_F(Icons, TheWindowSystemGetsTheBigIconInEverySizeElseTheSmallOne) {
  HICON big = Load(m_folder / "big.ico");
  HICON small = Load(m_folder / "small.ico");
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_TRUE(ShownSizes().empty());
  EXPECT_EQ(m_window.GetIcon(TRUE), nullptr);
  EXPECT_EQ(m_window.GetIcon(FALSE), nullptr);

  // SetIcon returns what the slot held before, null on a fresh window; with only the small icon
  // set, only its one size is shown.
  EXPECT_EQ(m_window.SetIcon(small, FALSE), nullptr);
  EXPECT_EQ(ShownSizes(), (std::vector<int>{16}));
  EXPECT_EQ(m_window.SetIcon(big, TRUE), nullptr);
  EXPECT_EQ(ShownSizes(), (std::vector<int>{16, 32, 48}));
  // Each kind reads back as set.
  EXPECT_EQ(m_window.GetIcon(TRUE), big);
  EXPECT_EQ(m_window.GetIcon(FALSE), small);
  // Each kind answers with the icon it held before.
  EXPECT_EQ(m_window.SetIcon(nullptr, TRUE), big);
  EXPECT_EQ(ShownSizes(), (std::vector<int>{16}));
  EXPECT_EQ(m_window.SetIcon(big, TRUE), nullptr);
  EXPECT_EQ(m_window.SetIcon(big, FALSE), small);
  EXPECT_EQ(ShownSizes(), (std::vector<int>{16, 32, 48}));

  // A destroyed icon is no longer shown; the window system keeps none of it.
  DestroyIcon(small);
  DestroyIcon(big);
  // The small slot still answers with the handle it held, big's, even though that icon was
  // destroyed.
  EXPECT_EQ(m_window.SetIcon(nullptr, FALSE), big);
  EXPECT_TRUE(ShownSizes().empty());
}

}  // namespace
