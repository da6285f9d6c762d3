// CGifPicture: the picture of a skin's GIFIMGINFO line. A GIF with two or more frames
// is animated: the control walks the GIF's blocks itself, cuts every frame out into a
// one-frame GIF (header, logical screen, global colour table, the frame's blocks,
// trailer), has each decoded once by the platform's picture loader, and a worker
// thread of its own composes them into an off-screen picture with their positions,
// delays and disposal methods:
//
//   file -> block walk -> one-frame GIFs -> pictures -> animation thread -> composed picture -> OnPaint
//
// Any other picture (a one-frame GIF, BMP, JPEG) is shown still. Everything but the
// composing runs on the user-interface thread. The composed picture is shared with the
// animation thread under m_csCompose; the frames and the background are only read by
// the thread and are never changed or freed while it runs: StopAnimation waits for
// the thread to end before anything is released. GIF data is outside input: the walk
// never reads past the data, a picture larger than kMaxPicturePixels is refused, and
// frames beyond kMaxFramePixels in all are left out.
#pragma once

#include <qlafx/controls.h>
#include <qlcom/com_ptr.h>
#include <qlcom/picture.h>

#include <atomic>
#include <mutex>
#include <vector>

struct GifFrame {
  CComPtr<IPicture> pImage;
  int cx = 0;  // frame size and position on the logical screen
  int cy = 0;
  int x = 0;
  int y = 0;
  int nDelayCs = -1;  // hundredths of a second; -1 without a graphic control block
  int nDisposeMode = 0;
};

class CGifPicture : public CStatic {
 public:
  // The largest picture loaded, in pixels (4096 x 4096).
  static constexpr long long kMaxPicturePixels = 4096LL * 4096;
  // The most pixels all the frames of an animation hold together: each frame is kept
  // decoded at the size its header gives, whatever little data follows it.
  static constexpr long long kMaxFramePixels = 4 * kMaxPicturePixels;

  enum BlockKind {
    BLOCK_UNKNOWN,
    BLOCK_APPLICATION,
    BLOCK_COMMENT,
    BLOCK_CONTROL,
    BLOCK_PLAINTEXT,
    BLOCK_IMAGE,
    BLOCK_TRAILER
  };

  CGifPicture();
  ~CGifPicture() override;

  BOOL LoadFile(LPCTSTR lpszPath);
  // The data is only read during the call.
  BOOL LoadFromMemory(const BYTE* pData, UINT nSize);
  void FreeImage();
  CSize GetPictureSize() const { return CSize(m_cxPicture, m_cyPicture); }
  // Cuts the background at (left, top) with the picture's size; right and bottom are
  // not used.
  void SetBackground(int left, int top, int right, int bottom, CBitmap* pScreen);
  // TRUE once a still picture is drawn; FALSE for an animation (whose thread then
  // runs) and when nothing is loaded.
  BOOL StartAnimation();
  // Ends the animation thread and waits for it; the frame shown stays, and the next
  // start goes on from it.
  void StopAnimation();
  BOOL IsAnimated() const { return m_bGif && m_frames.size() > 1; }

  // The GIF walk over m_pBytes / m_cbData from m_nBlockPos.
  void RewindBlocks() { m_nBlockPos = 13 + m_cbColourTable; }
  BlockKind BlockKindAt() const;
  // The length of the block at m_nBlockPos: -1 when unrecognised, 0 when its
  // sub-blocks run past the data.
  long long BlockSize() const;
  BOOL StepOverBlock();
  BOOL StepOverGraphic();
  // The next frame as a one-frame GIF; empty when there is none.
  std::vector<BYTE> CutNextFrame(int* pDelayCs, SIZE* pFrameSize, POINT* pFramePos, int* pDisposeMode);

  BOOL CreateDrawingSurfaces(int cx, int cy);
  // How long the animation shows a frame with this delay, in milliseconds.
  static DWORD FrameWait(int nDelayCs);
  void RunAnimation();

  CString m_strName;
  int m_nIndex = 0;
  CBitmap m_bmpBack;
  int m_cxPicture = 0;
  int m_cyPicture = 0;
  int m_nFrameIndex = 0;
  UINT m_cbData = 0;
  UINT m_nBlockPos = 0;
  UINT m_cbColourTable = 0;
  BOOL m_bGif = FALSE;
  std::atomic<bool> m_bStopRequest{false};
  BOOL m_bSurfacesReady = FALSE;
  HDC m_hComposeDC = nullptr;
  HBITMAP m_hComposeBmp = nullptr;
  HGDIOBJ m_hComposeOldBmp = nullptr;
  HDC m_hRestoreDC = nullptr;
  HBITMAP m_hRestoreBmp = nullptr;
  HGDIOBJ m_hRestoreOldBmp = nullptr;
  HANDLE m_hAnimThread = nullptr;
  HANDLE m_hStopEvent = nullptr;
  CComPtr<IPicture> m_pStill;
  CRect m_rcStill;  // where the still picture lies on the picture
  const BYTE* m_pBytes = nullptr;
  std::vector<GifFrame> m_frames;
  std::mutex m_csCompose;

  void OnPaint();
  void OnDestroy();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  static DWORD AnimationThreadProc(LPVOID pParam);
  BOOL LoadStill(const BYTE* pData, UINT nSize);
  void DisposeFrame(int nIndex);
  void ResetToBackground();
  void SaveRestoreArea(const GifFrame& frame);
  void ReleaseRestoreArea();
  static BOOL RenderPicture(IPicture* pPicture, HDC hDC, const RECT& rect);
};
