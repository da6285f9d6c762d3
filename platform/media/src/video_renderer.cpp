/*
 * Implements a video renderer filter with one input pin. The pin accepts uncompressed 24-bit RGB
 * and passes each accepted sample to a CVideoPresenter shared with the user-interface thread. The
 * windowless control interface is handed out only after SetRenderingMode has chosen windowless
 * mode, which must happen before the pin connects. The setters check their arguments and forward
 * them to the presenter, which keeps its own lock. m_csReceive orders delivery against Stop: Stop
 * waits for a delivery in progress, and a delivery that starts afterwards sees the stopped state.
 */
#include <qlmedia/video_renderer.h>

#include "video_presenter.h"

#include <qlafx/window.h>
#include <qlcom/builtin_class.h>
#include <qlmedia/base_filter.h>
#include <qlmedia/input_pin.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/video_types.h>

#include <memory>
#include <mutex>
#include <new>

namespace {

// Frames larger than this in either direction are refused.
constexpr LONG kMaxSide = 16384;

LONG AbsHeight(const VIDEOINFOHEADER& vih) {
  // A negative biHeight marks a top-down frame, and the pixel height is its absolute value.
  return vih.bmiHeader.biHeight < 0 ? -vih.bmiHeader.biHeight : vih.bmiHeader.biHeight;
}

// Empty rectangles count as ordered; only reversed edges fail.
bool IsOrdered(const RECT& rc) { return rc.left <= rc.right && rc.top <= rc.bottom; }

class CVideoMixingRenderer final : public CBaseFilter, public IVMRFilterConfig, public IVMRWindowlessControl {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CVideoMixingRenderer(pUnkOuter), riid, ppv);
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  // Returns once the frame being received, if any, has been handed over.
  HRESULT Stop() override;

  HRESULT SetRenderingMode(DWORD Mode) override;

  HRESULT GetNativeVideoSize(LONG* lpWidth, LONG* lpHeight, LONG* lpARWidth, LONG* lpARHeight) override;
  HRESULT SetVideoPosition(const RECT* lpSRCRect, const RECT* lpDSTRect) override;
  HRESULT RepaintVideo(HWND hwnd, HDC hdc) override;
  HRESULT SetVideoClippingWindow(HWND hwnd) override;
  HRESULT GetCurrentImage(BYTE** lpDib) override;
  HRESULT SetBorderColor(COLORREF Clr) override;

 private:
  class CInputPin;

  explicit CVideoMixingRenderer(LPUNKNOWN pUnkOuter);
  ~CVideoMixingRenderer() override;

  HRESULT Receive(IMediaSample* pSample);

  std::mutex m_csReceive;      // held while a frame is handed over
  bool m_bWindowless = false;  // under the filter lock
  // The presenter must be owned by a shared_ptr so that its queued presents can reach it through a
  // weak reference.
  const std::shared_ptr<CVideoPresenter> m_pPresenter = std::make_shared<CVideoPresenter>();
  std::unique_ptr<CInputPin> m_pInput;
};

class CVideoMixingRenderer::CInputPin final : public CBaseInputPin {
 public:
  CInputPin(CVideoMixingRenderer* pFilter, HRESULT* phr)
      : CBaseInputPin(pFilter, &pFilter->m_csFilter, phr, u"VMR Input0"), m_pRenderer(pFilter) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    const VIDEOINFOHEADER* pvih = VideoInfoOf(*pmt);
    // Accepts only 24-bit RGB with a width of 1 to 16384 and a height whose absolute value is 1 to
    // 16384; either sign of height passes, a negative one meaning top-down rows.
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) || !IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB24) ||
        pvih == nullptr || pvih->bmiHeader.biBitCount != 24 || pvih->bmiHeader.biWidth <= 0 ||
        pvih->bmiHeader.biWidth > kMaxSide || pvih->bmiHeader.biHeight == 0 || AbsHeight(*pvih) > kMaxSide) {
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT Receive(IMediaSample* pSample) override {
    // Any result but S_OK from the base pin, S_FALSE included, is returned without delivering the
    // frame.
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    return m_pRenderer->Receive(pSample);
  }

 private:
  CVideoMixingRenderer* const m_pRenderer;
};

CVideoMixingRenderer::CVideoMixingRenderer(LPUNKNOWN pUnkOuter) : CBaseFilter(pUnkOuter, CLSID_VideoMixingRenderer) {
  HRESULT hr = S_OK;
  m_pInput = std::make_unique<CInputPin>(this, &hr);
}

CVideoMixingRenderer::~CVideoMixingRenderer() = default;

HRESULT CVideoMixingRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualGUID(riid, IID_IVMRFilterConfig)) return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
  if (IsEqualGUID(riid, IID_IVMRWindowlessControl)) {
    // m_bWindowless is read under the filter lock because SetRenderingMode writes it under that
    // same lock.
    std::lock_guard<std::recursive_mutex> lock(m_csFilter);
    if (!m_bWindowless) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return GetInterface(static_cast<IVMRWindowlessControl*>(this), ppv);
  }
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CVideoMixingRenderer::GetPin(int n) { return n == 0 ? m_pInput.get() : nullptr; }

HRESULT CVideoMixingRenderer::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  const HRESULT hr = CBaseFilter::Stop();
  // Taking m_csReceive after the base Stop waits for a Receive already inside it; one arriving
  // later sees IsStopped and returns VFW_E_WRONG_STATE.
  std::lock_guard<std::mutex> receive(m_csReceive);
  return hr;
}

HRESULT CVideoMixingRenderer::Receive(IMediaSample* pSample) {
  std::lock_guard<std::mutex> lock(m_csReceive);
  // A stop that came after the pin's own check has waited for this lock: honour it.
  if (IsStopped()) return VFW_E_WRONG_STATE;
  // The size comes from the connected media type, which CheckMediaType limited to at most 16384 on
  // each side.
  const VIDEOINFOHEADER* pvih = VideoInfoOf(m_pInput->CurrentMediaType());
  BYTE* pBits = nullptr;
  if (pvih == nullptr || FAILED(pSample->GetPointer(&pBits))) return E_UNEXPECTED;
  const LONG width = pvih->bmiHeader.biWidth;
  const LONG height = AbsHeight(*pvih);
  // A short frame is dropped; the stream goes on.
  if (pSample->GetActualDataLength() < DibRowBytes(width) * height) return S_OK;
  // A negative biHeight tells the presenter that the rows run top-down.
  m_pPresenter->Deliver(pBits, width, height, pvih->bmiHeader.biHeight < 0);
  return S_OK;
}

HRESULT CVideoMixingRenderer::SetRenderingMode(DWORD Mode) {
  // Only windowless mode is accepted. Asking again once it is set succeeds, but switching it on
  // after the pin has connected is refused.
  if (Mode != VMRMode_Windowless) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  if (m_bWindowless) return S_OK;
  if (m_pInput->IsConnected()) return VFW_E_WRONG_STATE;
  m_bWindowless = true;
  return S_OK;
}

HRESULT CVideoMixingRenderer::GetNativeVideoSize(LONG* lpWidth, LONG* lpHeight, LONG* lpARWidth, LONG* lpARHeight) {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  const VIDEOINFOHEADER* pvih = m_pInput->IsConnected() ? VideoInfoOf(m_pInput->CurrentMediaType()) : nullptr;
  if (pvih == nullptr) return VFW_E_NOT_CONNECTED;
  // The aspect ratio reported is the frame's own width and height; each pointer may be null and is
  // then skipped.
  for (LONG* pWidth : {lpWidth, lpARWidth}) {
    if (pWidth != nullptr) *pWidth = pvih->bmiHeader.biWidth;
  }
  for (LONG* pHeight : {lpHeight, lpARHeight}) {
    if (pHeight != nullptr) *pHeight = AbsHeight(*pvih);
  }
  return S_OK;
}

HRESULT CVideoMixingRenderer::SetVideoPosition(const RECT* lpSRCRect, const RECT* lpDSTRect) {
  // A source must be ordered and non-empty; a destination need only be ordered, and an empty one
  // makes the presenter draw nothing. A null pointer is passed on to the presenter.
  if ((lpSRCRect != nullptr && (!IsOrdered(*lpSRCRect) || IsRectEmpty(lpSRCRect))) ||
      (lpDSTRect != nullptr && !IsOrdered(*lpDSTRect))) {
    return E_INVALIDARG;
  }
  m_pPresenter->SetPosition(lpSRCRect, lpDSTRect);
  return S_OK;
}

HRESULT CVideoMixingRenderer::RepaintVideo(HWND hwnd, HDC hdc) {
  // Painting runs on the caller's thread into the given context, under the presenter's lock rather
  // than the filter lock.
  if (!IsWindow(hwnd) || hdc == nullptr) return E_INVALIDARG;
  m_pPresenter->Repaint(hwnd, hdc);
  return S_OK;
}

HRESULT CVideoMixingRenderer::SetVideoClippingWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return E_INVALIDARG;
  m_pPresenter->SetWindow(hwnd);
  return S_OK;
}

HRESULT CVideoMixingRenderer::GetCurrentImage(BYTE** lpDib) { return m_pPresenter->CopyCurrentImage(lpDib); }

HRESULT CVideoMixingRenderer::SetBorderColor(COLORREF Clr) {
  m_pPresenter->SetBorderColour(Clr);
  return S_OK;
}

const CBuiltinClass g_videoRendererClass(CLSID_VideoMixingRenderer, &CVideoMixingRenderer::CreateInstance);

}  // namespace
