// Picture objects over the installed backend.
#include <qlcom/com_unknown.h>
#include <qlcom/picture.h>

#include <atomic>
#include <new>
#include <vector>

namespace {

// Read once by each OleLoadPicture. A picture keeps the backend it was made with, so installing
// another backend later leaves existing pictures on the old one.
std::atomic<const PictureBackend*> installedBackend{nullptr};

class CPicture : public CComUnknown, public IPicture {
 public:
  CPicture(const PictureBackend* backend, OLE_HANDLE bitmap, LONG width, LONG height)
      : CComUnknown(nullptr), m_backend(backend), m_bitmap(bitmap), m_width(width), m_height(height) {}
  // The picture owns its decoded bitmap: the handle from decode goes back to the same backend that
  // made it.
  ~CPicture() override { m_backend->destroy(m_bitmap); }
  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IPicture) return GetInterface(static_cast<IPicture*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP get_Handle(OLE_HANDLE* handle) override {
    if (!handle) return E_POINTER;
    *handle = m_bitmap;
    return S_OK;
  }
  STDMETHODIMP get_Type(SHORT* type) override {
    if (!type) return E_POINTER;
    *type = PICTYPE_BITMAP;
    return S_OK;
  }
  STDMETHODIMP get_Width(OLE_XSIZE_HIMETRIC* width) override {
    if (!width) return E_POINTER;
    *width = PixelsToHimetric(m_width);
    return S_OK;
  }
  STDMETHODIMP get_Height(OLE_YSIZE_HIMETRIC* height) override {
    if (!height) return E_POINTER;
    *height = PixelsToHimetric(m_height);
    return S_OK;
  }
  STDMETHODIMP Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                      OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) override {
    if (!hdc || cxSrc == 0 || cySrc == 0) return E_INVALIDARG;
    // HIMETRIC source coordinates count upward from the bottom edge.
    const LONG top = m_height - HimetricToPixels(ySrc);
    // Source HIMETRIC becomes pixels here. For a 100-pixel-high bitmap, ySrc = 2646 and cySrc =
    // 2646 give top = 100 - 100 = 0 and height = -100, the negative height the backend receives.
    const LONG height = -HimetricToPixels(cySrc);
    const BOOL drawn =
        m_backend->render(m_bitmap, hdc, x, y, cx, cy, HimetricToPixels(xSrc), top, HimetricToPixels(cxSrc), height);
    return drawn ? S_OK : E_FAIL;
  }

 private:
  const PictureBackend* m_backend;
  OLE_HANDLE m_bitmap;
  LONG m_width;
  LONG m_height;
};

}  // namespace

void SetPictureBackend(const PictureBackend* backend) { installedBackend.store(backend); }

LONG PixelsToHimetric(LONG pixels) {
  // Rounds to the nearest pixel value, halves away from zero: 2540 HIMETRIC per inch against 96
  // pixels per inch, with 48 as half the divisor. For example, 100 pixels gives (254000 + 48) / 96
  // = 2646. The 64-bit product keeps large values from overflowing before the division.
  return static_cast<LONG>((static_cast<long long>(pixels) * 2540 + (pixels >= 0 ? 48 : -48)) / 96);
}

LONG HimetricToPixels(LONG himetric) {
  // The inverse, with the same rounding, 1270 being half of 2540: 2646 gives (254016 + 1270) /
  // 2540 = 100, so a pixel size survives the round trip.
  return static_cast<LONG>((static_cast<long long>(himetric) * 96 + (himetric >= 0 ? 1270 : -1270)) / 2540);
}

HRESULT OleLoadPicture(LPSTREAM lpstream, LONG lSize, BOOL, REFIID riid, LPVOID* lplpvObj) {
  // The out pointer is cleared before any other check, so every failure below leaves it null.
  if (!lplpvObj) return E_POINTER;
  *lplpvObj = nullptr;
  if (!lpstream || lSize < 0) return E_INVALIDARG;
  const PictureBackend* backend = installedBackend.load();
  if (!backend) return E_NOTIMPL;

  std::vector<BYTE> bytes;
  try {
    // With a size, at most lSize bytes are read and the buffer is cut to the count Read reported.
    // With zero, the stream is read in 64 KiB pieces until a read fails or returns nothing.
    if (lSize > 0) {
      bytes.resize(static_cast<size_t>(lSize));
      ULONG read = 0;
      lpstream->Read(bytes.data(), static_cast<ULONG>(lSize), &read);
      bytes.resize(read);
    } else {
      BYTE chunk[65536];
      ULONG read = 0;
      while (SUCCEEDED(lpstream->Read(chunk, sizeof chunk, &read)) && read > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }

  LONG width = 0, height = 0;
  // An empty stream never reaches the decoder and ends as CTL_E_INVALIDPICTURE, as does a handle
  // of 0 from decode.
  const OLE_HANDLE bitmap = bytes.empty() ? 0 : backend->decode(bytes.data(), bytes.size(), &width, &height);
  if (!bitmap) return CTL_E_INVALIDPICTURE;
  auto* picture = new (std::nothrow) CPicture(backend, bitmap, width, height);
  // With no picture object to own it, the decoded bitmap is handed back to the backend before
  // returning.
  if (!picture) {
    backend->destroy(bitmap);
    return E_OUTOFMEMORY;
  }
  return CComUnknown::QueryNew(picture, riid, lplpvObj);
}
