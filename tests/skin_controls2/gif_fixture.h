// What the GIF tests share: a four-colour palette, a parent window for the picture
// controls, and reading the composed picture.
#pragma once

#include <gtest/gtest.h>
#include <qlafx/cdialog.h>
#include <qlafx/message_loop.h>

#include <memory>

#include "gif_writer.h"
#include "skin/gif_picture.h"
#include "test_dialogs.h"

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr BYTE kRedIndex = 0, kGreenIndex = 1, kBlueIndex = 2, kWhiteIndex = 3;
inline const std::vector<COLORREF> kPalette{kRed, kGreen, kBlue, kWhite};
constexpr int kPaletteBits = 2;
constexpr UINT kParentTemplate = 4125;

// A control under a plain dialog, as the skin readers create one.
class GifControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterPopupTemplate(kParentTemplate); }
  void SetUp() override {
    ASSERT_TRUE(parent.Create(kParentTemplate));
    // Small enough that Qt converts its pictures on this thread: the thread checker
    // cannot see how Qt hands larger ones to its own pool.
    parent.MoveWindow(100, 100, 80, 60);
    picture = std::make_unique<CGifPicture>();
    ASSERT_TRUE(picture->Create("", WS_VISIBLE, CRect(10, 10, 110, 110), &parent, 0));
  }
  void TearDown() override {
    picture.reset();
    parent.DestroyWindow();
    PumpWaitingMessages();
  }
  BOOL Load(const Bytes& gif) { return picture->LoadFromMemory(gif.data(), static_cast<UINT>(gif.size())); }
  // A pixel of the composed picture, read under the picture's lock.
  COLORREF Composed(int x, int y) {
    std::lock_guard<std::mutex> lock(picture->m_csCompose);
    return GetPixel(picture->m_hComposeDC, x, y);
  }

  CDialog parent;
  std::unique_ptr<CGifPicture> picture;
};
