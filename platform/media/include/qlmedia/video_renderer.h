// The video mixing renderer in windowless mode: it draws RGB24 video into a window that
// the program owns, and keeps the last frame shown for still images.
//
// Create it with CoCreateInstance(CLSID_VideoMixingRenderer, ..., IID_IBaseFilter), set
// the windowless mode through IVMRFilterConfig, then query IVMRWindowlessControl (not
// offered before) and give it the window. Its one input pin takes RGB24 video with a
// video-info block, bottom-up or top-down; the graph's Connect converts other formats.
//
// Frames arrive on the streaming thread, which only hands the newest one over: the
// window is painted on the user-interface thread, from a posted call, with the newest
// frame at that moment; frames that came in between are never shown. Those calls also
// run while that thread is in Sleep, so the picture goes on moving through its pauses.
// Without an application (no event loop) each frame counts as shown when it arrives,
// and nothing is painted.
#pragma once

#include <qlafx/gdi.h>
#include <qlmedia/media_interfaces.h>

inline constexpr CLSID CLSID_VideoMixingRenderer = {
    0xB87BEB7B, 0x8D29, 0x423F, {0xAE, 0x4D, 0x65, 0x82, 0xC1, 0x01, 0x75, 0xAC}};
inline constexpr IID IID_IVMRFilterConfig = {
    0x39a7ff85, 0x17b5, 0x4736, {0x9c, 0xfb, 0x04, 0x66, 0xe6, 0x3d, 0xbd, 0x2c}};
inline constexpr IID IID_IVMRWindowlessControl = {
    0xdf197e29, 0xfb37, 0x4049, {0x95, 0xe5, 0x4a, 0xb0, 0xe4, 0x03, 0x6d, 0x01}};

// Rendering modes. Only the windowless one is offered here.
constexpr DWORD VMRMode_Windowed = 0x1;
constexpr DWORD VMRMode_Windowless = 0x2;
constexpr DWORD VMRMode_Renderless = 0x4;

struct IVMRFilterConfig : public IUnknown {
  // VMRMode_Windowless, while the input is unconnected (VFW_E_WRONG_STATE otherwise);
  // any other mode: E_INVALIDARG.
  virtual HRESULT SetRenderingMode(DWORD Mode) = 0;
};

struct IVMRWindowlessControl : public IUnknown {
  // The connected video's size, and its aspect ratio as width and height (any pointer
  // may be NULL); VFW_E_NOT_CONNECTED before the input is connected.
  virtual HRESULT GetNativeVideoSize(LONG* lpWidth, LONG* lpHeight, LONG* lpARWidth, LONG* lpARHeight) = 0;
  // The part of the video to show (video pixels; NULL: the whole picture) and where it
  // goes in the window's client area (NULL: where it went so far, at first nowhere).
  // The part is stretched over the whole destination. An inverted rectangle, or an
  // empty source: E_INVALIDARG.
  virtual HRESULT SetVideoPosition(const RECT* lpSRCRect, const RECT* lpDSTRect) = 0;
  // Draws the last frame shown once more into hdc, a context of hwnd (the clipping
  // window), as a paint handler does. On the user-interface thread only.
  virtual HRESULT RepaintVideo(HWND hwnd, HDC hdc) = 0;
  // The window to draw into; E_INVALIDARG for a handle that is not a live window.
  virtual HRESULT SetVideoClippingWindow(HWND hwnd) = 0;
  // A copy of the newest frame received, at the video's own size, as a packed 32-bit
  // bottom-up bitmap: BITMAPINFOHEADER then the pixels, in task memory that the caller
  // frees with CoTaskMemFree. E_FAIL before any frame arrived.
  virtual HRESULT GetCurrentImage(BYTE** lpDib) = 0;
  // The colour of the destination while it shows no video yet (black at first).
  virtual HRESULT SetBorderColor(COLORREF Clr) = 0;
};
