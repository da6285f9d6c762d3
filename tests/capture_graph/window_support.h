// Windows and the event loop for the suites that paint video: a top-level window of a
// given size, the colour of one of its pixels as drawn so far, and pumping the event
// loop until something has happened.
#pragma once

#include <qlafx/gdi.h>
#include <qlafx/message_loop.h>
#include <qlafx/window.h>

#include <chrono>
#include <thread>

// Handles waiting events until done() holds or the limit passes; done() at the end.
template <class Done>
// The limit only matters when something is wrong: a sanitizer build on a loaded machine
// can take seconds over a few real-time frames.
bool PumpUntil(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

class TestWindow {
 public:
  TestWindow(int width, int height)
      : m_hwnd(CreateWindowEx(0, WC_GENERIC, "video", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, 0, nullptr,
                              nullptr)) {
    // Its first paint comes now, not over the video later.
    PumpWaitingMessages();
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  ~TestWindow() {
    if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  }

  HWND hwnd() const { return m_hwnd; }

  // What the window's picture holds at a client point now, without handling events.
  COLORREF Pixel(int x, int y) const {
    HDC dc = GetDC(m_hwnd);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(m_hwnd, dc);
    return colour;
  }
  void Fill(COLORREF colour) const {
    HDC dc = GetDC(m_hwnd);
    RECT client{};
    GetClientRect(m_hwnd, &client);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    ReleaseDC(m_hwnd, dc);
  }

 private:
  HWND m_hwnd;
};
