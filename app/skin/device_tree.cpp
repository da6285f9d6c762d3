// The device tree.
#include "skin/device_tree.h"

#include <qlafx/native_face.h>
#include <qlafx/system_fonts.h>

#include <cstring>

#include "skin/offscreen_dc.h"
#include "skin/skin_image.h"

namespace {

// Callback for EnumFontFamiliesEx: it marks the BOOL that lParam points at, and returning 0 ends
// the enumeration at the first family found.
int NoteFamily(const LOGFONT*, const TEXTMETRIC*, DWORD, LPARAM lParam) {
  *reinterpret_cast<BOOL*>(lParam) = TRUE;
  return 0;
}

// bFound stays FALSE unless the callback runs at least once. DEFAULT_CHARSET asks for the face in
// any character set.
BOOL IsFamilyInstalled(const char* lpszFace) {
  LOGFONT lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  // The copy stops one byte short of the array, so the zero from lf{} always ends the name.
  std::strncpy(lf.lfFaceName, lpszFace, LF_FACESIZE - 1);
  BOOL bFound = FALSE;
  EnumFontFamiliesEx(nullptr, &lf, &NoteFamily, reinterpret_cast<LPARAM>(&bFound), 0);
  return bFound;
}

}  // namespace

// Scrolling, wheel turns and reflected expansions are caught so the control can invalidate itself
// before the tree moves its picture.
BEGIN_MESSAGE_MAP(CDeviceTree, CTreeCtrl)
ON_WM_PAINT()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_ERASEBKGND()
ON_WM_QUERYNEWPALETTE()
ON_WM_PALETTECHANGED()
ON_WM_MOUSEWHEEL()
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnReflectItemExpanding)
END_MESSAGE_MAP()

CDeviceTree::CDeviceTree() {
  // The busy-bar font is built from the system menu font, so the struct must be sized before
  // SystemParametersInfo fills it.
  NONCLIENTMETRICS metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  m_lfBusy.lfWeight = metrics.lfMenuFont.lfWeight | FW_BOLD;
  m_lfBusy.lfItalic = metrics.lfMenuFont.lfItalic;
  std::memcpy(m_lfBusy.lfFaceName, metrics.lfMenuFont.lfFaceName, LF_FACESIZE);
  // A negative height asks for a character height of 18 logical units rather than a cell height.
  m_lfBusy.lfHeight = -18;
  m_lfBusy.lfCharSet = DEFAULT_CHARSET;
  // ANSI_CHARSET, DEFAULT_CHARSET and SYMBOL_CHARSET are the values up to SYMBOL_CHARSET; with
  // these the menu face is replaced by Tahoma, or by MS Sans Serif where Tahoma is not installed.
  if (metrics.lfMenuFont.lfCharSet <= SYMBOL_CHARSET) {
    const char* lpszFace = IsFamilyInstalled("Tahoma") ? "Tahoma" : "MS Sans Serif";
    // The whole name is cleared first, so no byte of the longer menu face can survive after the
    // shorter name.
    std::memset(m_lfBusy.lfFaceName, 0, LF_FACESIZE);
    std::strncpy(m_lfBusy.lfFaceName, lpszFace, LF_FACESIZE - 1);
  }
}

// The class image list is destroyed only if one was built, which shows as a non-null ImageList.
CDeviceTree::~CDeviceTree() {
  if (m_classImages.ImageList) SetupDiDestroyClassImageList(&m_classImages);
  m_bmpBack.DeleteObject();
  m_palette.DeleteObject();
}

void CDeviceTree::PreSubclassWindow() {
  // The control paints its whole face itself.
  SetOwnerPaintedFace(m_hWnd);
  CTreeCtrl::PreSubclassWindow();
}

// The old bitmap and palette are deleted before the crop is made into m_bmpBack. A crop that
// yields no bitmap leaves both sizes at 0, and OnPaint then skips the background. The halftone
// palette comes from the screen and is used only on palette devices.
BOOL CDeviceTree::SetBackground(int left, int top, int right, int bottom, CBitmap* pScreen, COLORREF crText) {
  m_bmpBack.DeleteObject();
  m_palette.DeleteObject();
  {
    CClientDC dc(this);
    CropBitmap(&dc, &m_bmpBack, pScreen, CRect(left, top, right, bottom));
  }
  BITMAP bm{};
  if (m_bmpBack.GetBitmap(&bm)) {
    m_cxBack = bm.bmWidth;
    m_cyBack = bm.bmHeight;
  } else {
    m_cxBack = m_cyBack = 0;
  }
  CClientDC screen(nullptr);
  m_palette.CreateHalftonePalette(&screen);
  Invalidate(TRUE);
  m_crText = crText;
  return TRUE;
}

// Each image is built in memory contexts the size of the client area, and only the clip box is
// copied to the screen through COffscreenDC.
void CDeviceTree::OnPaint() {
  CPaintDC dc(this);
  COffscreenDC offscreen(&dc);
  CRect c;
  offscreen.GetClipBox(&c);
  CRect r;
  GetClientRect(&r);

  CDC treeDC;
  treeDC.CreateCompatibleDC(&dc);
  CBitmap treeBmp;
  treeBmp.CreateCompatibleBitmap(&dc, r.Width(), r.Height());
  CBitmap* pOldTree = treeDC.SelectObject(&treeBmp);
  // A common control that gets an HDC in wParam with WM_PAINT paints into that context, which
  // captures the tree's own picture in treeDC.
  DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(treeDC.m_hDC), 0);

  // Without a background the tree's picture goes out unchanged.
  if (!m_bmpBack.GetSafeHandle()) {
    offscreen.BitBlt(c.left, c.top, c.Width(), c.Height(), &treeDC, c.left, c.top, SRCCOPY);
    treeDC.SelectObject(pOldTree);
    return;
  }

  // Where the tree drew white the mask is 1, elsewhere 0.
  CDC maskDC;
  maskDC.CreateCompatibleDC(&dc);
  CBitmap maskBmp;
  maskBmp.CreateBitmap(r.Width(), r.Height(), 1, 1, nullptr);
  CBitmap* pOldMask = maskDC.SelectObject(&maskBmp);
  // When a colour context is copied into a monochrome one, the source's background colour becomes
  // 1 and every other colour 0, so this makes white the transparent colour.
  treeDC.SetBkColor(RGB(255, 255, 255));
  maskDC.BitBlt(0, 0, r.Width(), r.Height(), &treeDC, r.left, r.top, SRCCOPY);

  CDC backDC;
  backDC.CreateCompatibleDC(&dc);
  CBitmap* pOldBack = backDC.SelectObject(&m_bmpBack);
  CDC workDC;
  workDC.CreateCompatibleDC(&dc);
  CBitmap workBmp;
  workBmp.CreateCompatibleBitmap(&dc, r.Width(), r.Height());
  CBitmap* pOldWork = workDC.SelectObject(&workBmp);

  // Only palette devices need the halftone palette, selected into both the screen context and the
  // work context.
  if ((offscreen.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) && m_palette.GetSafeHandle()) {
    offscreen.SelectPalette(&m_palette, FALSE);
    offscreen.RealizePalette();
    workDC.SelectPalette(&m_palette, FALSE);
  }

  // The background's bottom-right corner at the client area's; a larger one from the
  // top-left corner.
  const int x = m_cxBack > r.right ? 0 : r.right - m_cxBack;
  // For example, with a client area 300 wide, a background 200 wide starts at x = 100, and one 400
  // wide starts at 0 and is clipped on the right.
  const int y = m_cyBack > r.bottom ? 0 : r.bottom - m_cyBack;
  workDC.BitBlt(x, y, m_cxBack, m_cyBack, &backDC, 0, 0, SRCCOPY);

  // A monochrome source draws its 1 bits in the destination's background colour and its 0 bits in
  // its text colour. Here the tree's white becomes black and its other pixels are kept; in workDC
  // the background stays under the white and goes black elsewhere. The OR then joins the two
  // halves.
  treeDC.SetBkColor(RGB(0, 0, 0));
  treeDC.SetTextColor(RGB(255, 255, 255));
  treeDC.BitBlt(c.left, c.top, c.Width(), c.Height(), &maskDC, c.left, c.top, SRCAND);
  workDC.SetBkColor(RGB(255, 255, 255));
  workDC.SetTextColor(RGB(0, 0, 0));
  workDC.BitBlt(c.left, c.top, c.Width(), c.Height(), &maskDC, c.left, c.top, SRCAND);
  workDC.BitBlt(c.left, c.top, c.Width(), c.Height(), &treeDC, c.left, c.top, SRCPAINT);
  offscreen.BitBlt(c.left, c.top, c.Width(), c.Height(), &workDC, c.left, c.top, SRCCOPY);

  // The bar is drawn over the finished image and advances one step at every repaint.
  if (!m_bPopulated) DrawBusyBar(&offscreen, c);

  // Each context gets its old bitmap back before the local contexts and bitmaps are destroyed at
  // the end of the scope.
  workDC.SelectObject(pOldWork);
  backDC.SelectObject(pOldBack);
  maskDC.SelectObject(pOldMask);
  treeDC.SelectObject(pOldTree);
}

// The step runs 1, 2, 3, 4, 0 and then repeats. The frame covers the middle half of the clip box's
// width, starts 3 pixels below its centre and is 20 pixels tall. For example, with a clip box 400
// wide the frame is 200 wide, the inside is 196 and the block is 39 wide; at step 2 the block
// starts 78 pixels in.
void CDeviceTree::DrawBusyBar(CDC* pDC, const CRect& rcClip) {
  if (++m_nBusyStep > 4) m_nBusyStep = 0;
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(m_crText);
  CFont font;
  font.CreateFontIndirect(&m_lfBusy);
  CFont* pOldFont = pDC->SelectObject(&font);

  const int w = rcClip.Width();
  const int h = rcClip.Height();
  CRect bar(rcClip.left + w / 4, rcClip.top + h / 2 + 3, rcClip.right - w / 4, 0);
  bar.bottom = bar.top + 20;
  CBrush brush(m_crText);
  pDC->FrameRect(&bar, &brush);
  bar.DeflateRect(2, 2);
  const int w2 = bar.Width();
  const int blockLeft = bar.left + m_nBusyStep * w2 / 5;
  const CRect block(blockLeft, bar.top, blockLeft + w2 / 5, bar.bottom);
  pDC->FillRect(&block, &brush);
  pDC->SelectObject(pOldFont);
}

// The invalidation comes before the base handler, so the whole client area is repainted after the
// tree has scrolled its picture.
void CDeviceTree::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  if (m_bmpBack.GetSafeHandle()) Invalidate(TRUE);
  CTreeCtrl::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CDeviceTree::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  if (m_bmpBack.GetSafeHandle()) Invalidate(TRUE);
  CTreeCtrl::OnVScroll(nSBCode, nPos, pScrollBar);
}

// With a background, erasing is skipped because OnPaint covers the whole clip box; erasing first
// would only flicker.
BOOL CDeviceTree::OnEraseBkgnd(CDC* pDC) {
  if (m_bmpBack.GetSafeHandle()) return TRUE;
  return CTreeCtrl::OnEraseBkgnd(pDC);
}

// RealizePalette returns the number of entries that changed; the control repaints only when that
// number is nonzero, and returns it.
BOOL CDeviceTree::OnQueryNewPalette() {
  CClientDC dc(this);
  if ((dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) && m_palette.GetSafeHandle()) {
    dc.SelectPalette(&m_palette, FALSE);
    const UINT nChanged = dc.RealizePalette();
    if (nChanged) Invalidate(TRUE);
    return static_cast<BOOL>(nChanged);
  }
  return CTreeCtrl::OnQueryNewPalette();
}

// A change that this window caused is not answered, since realising again would only repeat the
// same change.
void CDeviceTree::OnPaletteChanged(CWnd* pFocusWnd) {
  CTreeCtrl::OnPaletteChanged(pFocusWnd);
  if (pFocusWnd != this) OnQueryNewPalette();
}

BOOL CDeviceTree::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  if (m_bmpBack.GetSafeHandle()) Invalidate(TRUE);
  return CTreeCtrl::OnMouseWheel(nFlags, zDelta, pt);
}

// A result of 0 lets the expansion go ahead.
void CDeviceTree::OnReflectItemExpanding(NMHDR*, LRESULT* pResult) {
  if (m_bmpBack.GetSafeHandle()) Invalidate(TRUE);
  *pResult = 0;
}
