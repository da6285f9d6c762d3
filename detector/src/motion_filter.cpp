#include <dravent/motion_filter.h>

#include "grey_rows.h"

#include <common/work_dir.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/video_info.h>
#include <qlwin/library.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace {

// Shared by every filter instance in the process: frames since the last comparison, and
// frames seen, counting up to 10. The first frames after the plug-in loads are never
// compared.
std::atomic<int> g_nFrameCount{0};
std::atomic<int> g_nWarmup{0};

constexpr int kWarmupLimit = 10;
constexpr int kWarmupFrames = 8;

// Makes sure the block holds at least cbWanted bytes; a block that grows loses its
// contents. FALSE, with no block left, when memory runs out.
bool GrowBlock(std::unique_ptr<BYTE[]>& pBlock, int& cbBlock, int cbWanted) {
  if (pBlock && cbBlock >= cbWanted) return true;
  pBlock.reset();
  cbBlock = 0;
  pBlock.reset(new (std::nothrow) BYTE[size_t(cbWanted)]);
  if (!pBlock) return false;
  cbBlock = cbWanted;
  return true;
}

}  // namespace

void CMotionFilter::LibraryDeleter::operator()(void* hModule) const { FreeLibrary(hModule); }

CComUnknown* CMotionFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  HRESULT hr = S_OK;
  CMotionFilter* pFilter = nullptr;
  try {
    pFilter = new CMotionFilter(pUnk, &hr);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (phr != nullptr) *phr = hr;
  return pFilter;
}

CMotionFilter::CMotionFilter(LPUNKNOWN pUnk, HRESULT* phr) : CTransInPlaceFilter(pUnk, CLSID_MotionFilter, phr, true) {
  for (MOTION_ZONE& zone : m_Zones) {
    zone = MOTION_ZONE{};
    zone.nMode = MOTION_MODE_AREA;
    zone.nThreshold = m_nDefaultThreshold;
  }

  // The library is taken from the plug-in's own folder, never from the current one.
  char szPath[MAX_PATH];
  const DWORD cchPath = GetModuleFileName(GetCurrentModule(), szPath, sizeof(szPath));
  if (cchPath > 0 && cchPath < sizeof(szPath)) {
    std::string library(szPath, cchPath);
    library.erase(library.rfind('/') + 1);
    library += "KESTRUM.DLL";
    m_hLibrary.reset(LoadLibrary(library.c_str()));
  }
  if (m_hLibrary) {
    m_pfnDetectMotionMultiple = reinterpret_cast<NUVARO_Detect_Motion_Multiple_Fn>(
        GetProcAddress(m_hLibrary.get(), "NUVARO_Detect_Motion_Multiple"));
  }

  m_strWorkDir = GetWorkDir();
}

CMotionFilter::~CMotionFilter() {
  FreeFrames();
  FreeOverlays();
}

HRESULT CMotionFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualGUID(riid, IID_IMotionControl)) return GetInterface(static_cast<IMotionControl*>(this), ppv);
  if (IsEqualGUID(riid, IID_ISpecifyPropertyPages)) {
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  }
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMotionFilter::GetParam(int nType, void* pValue) {
  switch (nType) {
    case MOTION_PARAM_ZONES: {
      if (pValue == nullptr) return E_POINTER;
      std::lock_guard<std::mutex> lock(m_csZones);
      std::memcpy(pValue, m_Zones, sizeof(m_Zones));
      return S_OK;
    }
    case MOTION_PARAM_INTERVAL:
      if (pValue == nullptr) return E_POINTER;
      *static_cast<int*>(pValue) = m_nInterval;
      return S_OK;
    case MOTION_PARAM_ALARM: {
      if (pValue == nullptr) return E_POINTER;
      int bAlarm = 0;
      for (const std::atomic<BYTE>& flag : m_bAlarm) {
        if (flag != 0) bAlarm = 1;
      }
      *static_cast<int*>(pValue) = bAlarm;
      return S_OK;
    }
    default: return E_UNEXPECTED;
  }
}

HRESULT CMotionFilter::SetParam(int nType, void* pValue) {
  switch (nType) {
    case MOTION_PARAM_ZONES: {
      if (pValue == nullptr) return E_POINTER;
      std::lock_guard<std::mutex> lock(m_csZones);
      std::memcpy(m_Zones, pValue, sizeof(m_Zones));
      return S_OK;
    }
    case MOTION_PARAM_INTERVAL:
      // The interval travels in the pointer argument itself.
      m_nInterval = static_cast<int>(reinterpret_cast<std::intptr_t>(pValue));
      return S_OK;
    default: return E_UNEXPECTED;
  }
}

HRESULT CMotionFilter::GetPages(CAUUID* pPages) {
  if (pPages == nullptr) return E_POINTER;
  pPages->cElems = 1;
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (pPages->pElems == nullptr) {
    pPages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pPages->pElems[0] = CLSID_MotionFilterProperties;
  return S_OK;
}

// Besides the type itself, the frame must be one the filter can work on without
// touching memory outside it: bottom-up rows without filler bytes, large enough for the
// unclipped logo, and small enough for the library's 16-bit image sizes.
HRESULT CMotionFilter::CheckInputType(const CMediaType* mtIn) {
  if (!IsEqualGUID(*mtIn->FormatType(), FORMAT_VideoInfo)) return E_INVALIDARG;
  if (!IsEqualGUID(*mtIn->Type(), MEDIATYPE_Video) || !IsEqualGUID(*mtIn->Subtype(), MEDIASUBTYPE_RGB24)) {
    return E_FAIL;
  }
  if (mtIn->FormatLength() < sizeof(VIDEOINFOHEADER) || mtIn->Format() == nullptr) return E_FAIL;
  VIDEOINFOHEADER vih;
  std::memcpy(&vih, mtIn->Format(), sizeof(vih));
  const LONG width = vih.bmiHeader.biWidth;
  const LONG height = vih.bmiHeader.biHeight;
  const bool bLarge = width > kLargeFrameWidth;
  const LONG minWidth = bLarge ? 10 + 64 : 5 + 32;
  const LONG minHeight = bLarge ? 64 : 32;
  if (width < minWidth || height < minHeight || width > INT16_MAX || height > INT16_MAX || width % 4 != 0) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CMotionFilter::CompleteConnect(PIN_DIRECTION direction, IPin*) {
  GetFrameSize();
  if (direction == PINDIR_INPUT) {
    m_bInputConnected = TRUE;
  } else {
    m_bOutputConnected = TRUE;
  }
  if (m_bInputConnected && m_bOutputConnected) m_bWasConnected = TRUE;
  return S_OK;
}

HRESULT CMotionFilter::BreakConnect(PIN_DIRECTION dir) {
  if (dir == PINDIR_INPUT) {
    m_bInputConnected = FALSE;
  } else {
    m_bOutputConnected = FALSE;
  }
  if (!m_bInputConnected && !m_bOutputConnected && m_bWasConnected) {
    FreeFrames();
    FreeOverlays();
  }
  return S_OK;
}

HRESULT CMotionFilter::Transform(IMediaSample* pSample) {
  const int nFrameCount = ++g_nFrameCount;
  int nWarmup = g_nWarmup;
  while (nWarmup < kWarmupLimit && !g_nWarmup.compare_exchange_weak(nWarmup, nWarmup + 1)) {
  }

  // One copy of the zone table serves both the comparison and the drawing of this frame.
  MOTION_ZONE zones[MOTION_ZONE_COUNT];
  {
    std::lock_guard<std::mutex> lock(m_csZones);
    std::memcpy(zones, m_Zones, sizeof(zones));
  }

  if (nFrameCount >= m_nInterval && g_nWarmup > kWarmupFrames) {
    DetectMotion(pSample, zones);
    g_nFrameCount = 0;
  }

  // Drawing needs the whole frame in the sample.
  GetFrameSize();
  BYTE* pFrame = nullptr;
  const long long cbFrame = 3LL * m_nWidth * m_nHeight;
  if (FAILED(pSample->GetPointer(&pFrame)) || pFrame == nullptr || m_nWidth <= 0 || m_nHeight <= 0 ||
      pSample->GetActualDataLength() < cbFrame || pSample->GetSize() < cbFrame) {
    return S_OK;
  }
  DrawBitmap(pFrame, BITMAP_LOGO, 0, 0);
  for (int i = 0; i < MOTION_ZONE_COUNT; ++i) {
    const MOTION_ZONE& zone = zones[i];
    DrawRect(pFrame, zone.left, zone.top, zone.right, zone.bottom, zone.crColor);
    if (zone.bEnabled && (m_bMotion[i] || m_bAlarm[i])) {
      const Rect2d& target = m_TargetRect[i];
      DrawRect(pFrame, target.x, target.y, target.x + target.width, target.y + target.height, RGB(255, 255, 255));
      DrawBitmap(pFrame, BITMAP_TARGET, m_TargetCenter[i].x, m_TargetCenter[i].y);
    }
  }
  return S_OK;
}

void CMotionFilter::DetectMotion(IMediaSample* pSample, const MOTION_ZONE* pZones) {
  const LONG len = pSample->GetActualDataLength();
  BYTE* pData = nullptr;
  if (len <= 0 || FAILED(pSample->GetPointer(&pData)) || pData == nullptr) return;
  // A sample shorter than its frame is not compared.
  GetFrameSize();
  if (m_nWidth <= 0 || m_nHeight <= 0 || len < 3LL * m_nWidth * m_nHeight) return;

  const int k = m_iNextImage;
  // Block k is about to be overwritten: the grey image that lived in it is gone.
  m_Image[k] = Buf2d{};
  if (!GrowBlock(m_hFrame[k], m_cbFrame[k], m_nWidth * m_nHeight)) return;
  ConvertToGray(pData, m_hFrame[k].get(), m_nWidth, m_nHeight);
  m_Image[k] = Buf2d{m_hFrame[k].get(), static_cast<int16_t>(m_nWidth), static_cast<int16_t>(m_nHeight)};
  m_iNextImage = 1 - k;
  // Only two images of one size make a pair; a new size starts a new pair.
  Buf2d& other = m_Image[1 - k];
  if (other.data != nullptr && (other.width != m_Image[k].width || other.height != m_Image[k].height)) {
    other = Buf2d{};
  }

  BuildRegions(pZones);
  if (m_pfnDetectMotionMultiple != nullptr && m_Image[0].data != nullptr && m_Image[1].data != nullptr) {
    BYTE bAlarm[MOTION_ZONE_COUNT];
    for (int i = 0; i < MOTION_ZONE_COUNT; ++i) bAlarm[i] = m_bAlarm[i];
    m_pfnDetectMotionMultiple(&m_Image[0], &m_Image[1], MOTION_ZONE_COUNT, m_Detect, bAlarm, m_TargetCenter,
                              m_TargetRect, m_bMotion);
    for (int i = 0; i < MOTION_ZONE_COUNT; ++i) m_bAlarm[i] = bAlarm[i];
  }
}

// The library neither clips nor handles regions under 2 x 2 pixels: an enabled zone is
// cut to the frame, and what is left under 2 x 2 is passed as empty, like a disabled zone.
void CMotionFilter::BuildRegions(const MOTION_ZONE* pZones) {
  for (int i = 0; i < MOTION_ZONE_COUNT; ++i) {
    const MOTION_ZONE& zone = pZones[i];
    MotionRegion& region = m_Detect[i];
    region = MotionRegion{};
    region.alarmMode = zone.nMode == MOTION_MODE_BORDER ? MOTION_MODE_BORDER : MOTION_MODE_AREA;
    region.diffThreshold = static_cast<int16_t>(zone.nThreshold);
    region.areaPercent = m_nAreaPercent;
    if (!zone.bEnabled) continue;
    const int left = std::max(zone.left, 0);
    const int top = std::max(zone.top, 0);
    const int right = std::min(zone.right, m_nWidth);
    const int bottom = std::min(zone.bottom, m_nHeight);
    if (right - left < 2 || bottom - top < 2) continue;
    region.rect = Rect2d{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right - left),
                         static_cast<int16_t>(bottom - top)};
  }
}

void CMotionFilter::GetFrameSize() {
  const CMediaType& mt = m_pInput->CurrentMediaType();
  if (IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo) && mt.FormatLength() >= sizeof(VIDEOINFOHEADER) &&
      mt.Format() != nullptr) {
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt.Format(), sizeof(vih));
    m_nWidth = vih.bmiHeader.biWidth;
    m_nHeight = vih.bmiHeader.biHeight;
  }
  m_nLineWidth = m_nWidth > kLargeFrameWidth ? 2 : 1;
}

// Turns the bottom-up RGB24 frame into a top-down grey image in the block: grey =
// (151 G + 105 R) / 256, blue ignored. Copy, flip and conversion are one pass over the
// frame, straight from the sample; nothing of the frame itself is kept.
void CMotionFilter::ConvertToGray(const BYTE* pFrame, BYTE* pBlock, int nWidth, int nHeight) {
  const size_t cbRow = size_t(nWidth) * 3;
  for (int y = 0; y < nHeight; ++y) {
    dravent::GreyRow(pFrame + size_t(nHeight - 1 - y) * cbRow, pBlock + size_t(y) * size_t(nWidth), nWidth);
  }
}

void CMotionFilter::FreeFrames() {
  for (int k = 0; k < 2; ++k) {
    m_Image[k] = Buf2d{};
    m_hFrame[k].reset();
    m_cbFrame[k] = 0;
  }
  for (int i = 0; i < MOTION_ZONE_COUNT; ++i) {
    m_Detect[i] = MotionRegion{};
    m_TargetRect[i] = Rect2d{};
    m_TargetCenter[i] = Point2d{};
    m_bAlarm[i] = 0;
    m_bMotion[i] = 0;
  }
}
