// CMotionFilter: the motion-detector filter. An in-place transform of RGB24 video that
// compares every Nth frame with the one sampled before it, zone by zone, through the
// image-analysis library, and draws a logo, the zone outlines and target marks into
// every frame it passes on. The main program talks to it through IMotionControl.
#pragma once

#include <common/motion_control.h>
#include <kestrum/kestrum.h>
#include <qlmedia/property_pages.h>
#include <qlmedia/trans_in_place.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMotionFilter : public CTransInPlaceFilter, public IMotionControl, public ISpecifyPropertyPages {
 public:
  // The creation function of the filter's class factory; NULL with E_OUTOFMEMORY in
  // *phr when the filter cannot be made.
  static CComUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMotionControl
  HRESULT GetParam(int nType, void* pValue) override;
  HRESULT SetParam(int nType, void* pValue) override;

  // ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pPages) override;

  // CTransInPlaceFilter
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT BreakConnect(PIN_DIRECTION dir) override;
  HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;
  HRESULT Transform(IMediaSample* pSample) override;

  // Overlays, in top-down picture coordinates (motion_overlay.cpp). Both return 0.
  enum { BITMAP_LOGO = 1, BITMAP_TARGET = 2 };
  // Pixels first to first + count - 1 of row `row` (0 the first row in the file) of an
  // overlay bitmap, none of them pure white.
  struct OverlayRun {
    int row;
    int first;
    int count;
  };
  int DrawRect(BYTE* pFrame, int left, int top, int right, int bottom, COLORREF crColor);
  int DrawBitmap(BYTE* pFrame, int nKind, int x, int y);

 private:
  CMotionFilter(LPUNKNOWN pUnk, HRESULT* phr);
  ~CMotionFilter() override;

  // Frames wider than this get the large overlays and outlines 2 pixels wide.
  static constexpr int kLargeFrameWidth = 352;

  struct LibraryDeleter {
    void operator()(void* hModule) const;
  };

  void DetectMotion(IMediaSample* pSample, const MOTION_ZONE* pZones);
  void GetFrameSize();
  void ConvertToGray(const BYTE* pFrame, BYTE* pBlock, int nWidth, int nHeight);
  void BuildRegions(const MOTION_ZONE* pZones);
  // Frees the frame blocks, empties both images and clears the results.
  void FreeFrames();
  void FreeOverlays();
  // The pixels of an overlay bitmap of nSize x nSize, bottom row first, read from its
  // file when the block is missing or of another size class; NULL when unread.
  const BYTE* GetOverlayBits(std::unique_ptr<BYTE[]>& pBits, int& cbBits, bool& bRead, std::vector<OverlayRun>& runs,
                             const char* pszName, int nSize);

  // Blocks of the two sampled frames' grey images.
  std::unique_ptr<BYTE[]> m_hFrame[2];
  int m_cbFrame[2] = {0, 0};
  std::atomic<int> m_nInterval{1};
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nLineWidth = 1;
  std::unique_ptr<BYTE[]> m_pLogoBits;
  int m_cbLogo = 0;
  bool m_bLogoRead = false;
  std::vector<OverlayRun> m_LogoRuns;
  std::unique_ptr<BYTE[]> m_pTargetBits;
  int m_cbTarget = 0;
  bool m_bTargetRead = false;
  std::vector<OverlayRun> m_TargetRuns;
  // Written by SetParam on the caller's thread; the streaming thread copies it whole.
  std::mutex m_csZones;
  MOTION_ZONE m_Zones[MOTION_ZONE_COUNT];
  Buf2d m_Image[2] = {};
  int m_iNextImage = 0;
  MotionRegion m_Detect[MOTION_ZONE_COUNT] = {};
  Rect2d m_TargetRect[MOTION_ZONE_COUNT] = {};
  Point2d m_TargetCenter[MOTION_ZONE_COUNT] = {};
  std::atomic<BYTE> m_bAlarm[MOTION_ZONE_COUNT] = {};
  BYTE m_bMotion[MOTION_ZONE_COUNT] = {};
  const int16_t m_nDefaultThreshold = 50;
  const int16_t m_nAreaPercent = 0;
  std::unique_ptr<void, LibraryDeleter> m_hLibrary;
  NUVARO_Detect_Motion_Multiple_Fn m_pfnDetectMotionMultiple = nullptr;
  std::string m_strWorkDir;
  BOOL m_bInputConnected = FALSE;
  BOOL m_bOutputConnected = FALSE;
  BOOL m_bWasConnected = FALSE;
};
