// The skinned dialog: loading the skin, the window's outline, the background, moving by
// the background, the notifications and the by-name button operations.
#include "skin/skin_dialog.h"

#include "skin/device_tree.h"
#include "skin/flat_combo_box.h"
#include "skin/gif_picture.h"
#include "skin/glyph_text.h"
#include "skin/offscreen_dc.h"
#include "skin/skin_controls.h"
#include "skin/skin_image.h"

#include <qlafx/cfilefind.h>
#include <qlafx/message_box.h>
#include <qlwin/path.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// Written in code page 1254, where 0xFE is the letter s with cedilla.
constexpr const char* kNoRegionFromImage = "Resimden Region Olu\xFEturulama";
constexpr const char* kRegionRefused = "Region Olu\xFEturulama";
constexpr const char* kErrorCaption = "Hata";
constexpr UINT kTurkishCodePage = 1254;

template <class Array>
void DeleteAll(Array& arr) {
  // Deletes each control and empties the array, so a second call finds nothing to delete.
  for (int i = 0; i < arr.GetSize(); ++i) delete arr[i];
  arr.RemoveAll();
}

template <class Array>
void InvalidateAll(Array& arr) {
  for (int i = 0; i < arr.GetSize(); ++i) arr[i]->Invalidate(TRUE);
}

// Why a skin file gives no Main image.
std::string SkinFileFailure(const CString& strPath) {
  const std::string path = ResolvePath(strPath);
  std::FILE* pFile = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened is explained by the system's error text.
  if (pFile == nullptr) return std::strerror(errno);
  const int c = std::fgetc(pFile);
  const int nError = std::ferror(pFile) ? errno : 0;
  std::fclose(pFile);
  if (nError != 0) return std::strerror(nError);
  if (c == EOF) return "the file is empty";
  // The file opens and has content, so what is missing must be the Main key.
  return "its [Screen] section names no Main image";
}

// One line on standard error: the window then shows without what the skin lacks.
void TellSkinFailure(const CString& strSkinFile, const std::string& strFailure) {
  std::fprintf(stderr, "quorbel-live: skin file %s: %s\n", ResolvePath(strSkinFile).c_str(), strFailure.c_str());
}

BOOL FileExists(const CString& strPath) {
  CFileFind finder;
  // A folder of that name does not count as the file.
  return finder.FindFile(strPath) && !finder.IsDirectory() ? TRUE : FALSE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSkinDialog, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CSkinDialog::CSkinDialog(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}

CSkinDialog::~CSkinDialog() { ReleaseSkin(); }

void CSkinDialog::DoDataExchange(CDataExchange*) {}

void CSkinDialog::SetSkinFile(LPCTSTR lpszPath) { m_strSkinFile = lpszPath; }

BOOL CSkinDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without the file the dialog shows its template unchanged.
  if (FileExists(m_strSkinFile)) LoadSkin();
  return TRUE;
}

void CSkinDialog::ReleaseSkin() {
  m_bmpMain.DeleteObject();
  m_bmpOver.DeleteObject();
  m_bmpDown.DeleteObject();
  m_bmpDisabled.DeleteObject();
  DeleteAll(m_arrButtons);
  DeleteAll(m_arrSliders);
  DeleteAll(m_arrTexts);
  DeleteAll(m_arrProgress);
  // A picture's animation thread ends before its frames go.
  for (int i = 0; i < m_arrGifs.GetSize(); ++i) m_arrGifs[i]->FreeImage();
  DeleteAll(m_arrGifs);
  DeleteAll(m_arrGlyphTexts);
  DeleteAll(m_arrCombos);
  DeleteAll(m_arrTrees);
}

void CSkinDialog::LoadSkin() {
  // Releasing first makes a second load replace the controls instead of adding to them.
  ReleaseSkin();
  CIniReader ini(m_strSkinFile);

  const CString strMain = ini.GetString("Screen", "Main", "");
  const CString strMask = ini.GetString("Screen", "Mask", "");
  // An absent or empty state image is the Main image.
  auto stateImage = [&](const char* key) {
    CString strValue = ini.GetString("Screen", key, strMain);
    return strValue.IsEmpty() ? strMain : strValue;
  };
  const CString strOver = stateImage("Over");
  const CString strDown = stateImage("Down");
  const CString strDisabled = stateImage("Disabled");
  CString strPosition = ini.GetString("Screen", "Position", "");
  strPosition.MakeUpper();
  // The comparison follows upper-casing, so "child" and "Child" both make a child skin.
  m_bChild = strPosition == "CHILD" ? TRUE : FALSE;

  // The failure is only reported; loading goes on with whatever the file does give.
  if (strMain.IsEmpty()) TellSkinFailure(m_strSkinFile, SkinFileFailure(m_strSkinFile));
  // Image names are joined to the skin file's absolute folder, so Main=bg.bmp in
  // skins\blue\skin.ini reads skins\blue\bg.bmp under the current directory.
  const CString strFolder = GetFolderOfPath(m_strSkinFile);
  // Each image that cannot be used is named once, however many states it stands for.
  std::set<std::string> failed;
  auto load = [&](const CString& strName, CBitmap* pTarget, SIZE* pSize) {
    SIZE size{0, 0};
    // An empty name loads nothing and reports a size of 0 by 0.
    if (!strName.IsEmpty()) {
      const CString strPath = strFolder + strName;
      CString strFailure;
      LoadImageFile(strPath, pTarget, &size, &strFailure);
      // The set insert succeeds only for a new path, so a failing Main that also stands for Over,
      // Down and Disabled is told of once.
      if (!strFailure.IsEmpty() && failed.insert(strPath.str()).second) {
        TellSkinFailure(m_strSkinFile, "its image " + ResolvePath(strPath) + " cannot be used: " + strFailure.str());
      }
    }
    if (pSize) *pSize = size;
  };

  CBitmap bmpMask;
  SIZE sizeMask{0, 0};
  load(strMain, &m_bmpMain, nullptr);
  // The mask is a local bitmap: it only shapes the window and sets its size.
  load(strMask, &bmpMask, &sizeMask);
  // Without a mask the window keeps its size; it would otherwise shrink to nothing.
  if (bmpMask.GetSafeHandle()) {
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    // The top-left corner stays; width and height become the mask's.
    SetWindowPos(nullptr, rcWindow.left, rcWindow.top, sizeMask.cx, sizeMask.cy, SWP_NOZORDER | SWP_NOOWNERZORDER);
  }
  load(strOver, &m_bmpOver, nullptr);
  load(strDown, &m_bmpDown, nullptr);
  load(strDisabled, &m_bmpDisabled, nullptr);

  // With no mask loaded its handle is null, so BitmapToRegion returns null and SetSkinRegion shows
  // its first message.
  SetSkinRegion(&bmpMask);

  // The readers run after the screen images load, since skin controls take their images from them;
  // a control's position in its array is its index.
  ReadButtonInfo(ini);
  ReadTextInfo(ini);
  ReadTrackbarInfo(ini);
  ReadProgressInfo(ini);
  ReadGifImgInfo(ini);
  ReadBmpTextInfo(ini);
  ReadComboBoxInfo(ini);
  ReadDeviceTreeInfo(ini);

  Invalidate(TRUE);
}

void CSkinDialog::SetSkinRegion(CBitmap* pMask) {
  // Before the window exists there is nothing to shape.
  if (!::IsWindow(m_hWnd)) return;
  // The colour 0xFFFFFFFF sets every channel's low bound to 0xFF, so after the cap the tolerance
  // adds nothing and only pure white is cut away.
  HRGN hRgn = BitmapToRegion(static_cast<HBITMAP>(pMask->GetSafeHandle()), 0xFFFFFFFF, 0x101010);
  if (!hRgn) {
    MessageBox(kNoRegionFromImage, kErrorCaption, MB_OK, kTurkishCodePage);
  } else if (!SetWindowRgn(hRgn, TRUE)) {
    MessageBox(kRegionRefused, kErrorCaption, MB_OK, kTurkishCodePage);
    DeleteObject(hRgn);
  }
  Invalidate(TRUE);
}

void CSkinDialog::OnPaint() {
  CPaintDC dc(this);
  CRect rcClient;
  GetClientRect(&rcClient);
  // Without a rectangle the surface covers the paint's clip box.
  COffscreenDC memDC(&dc);
  // The Main image is copied from its origin at the client size, without stretching.
  BlitBitmap(&memDC, static_cast<HBITMAP>(m_bmpMain.GetSafeHandle()), rcClient);
  // The controls draw their pieces of the background themselves, after it.
  InvalidateAll(m_arrButtons);
  InvalidateAll(m_arrSliders);
  InvalidateAll(m_arrTexts);
  InvalidateAll(m_arrGifs);
  InvalidateAll(m_arrGlyphTexts);
  InvalidateAll(m_arrCombos);
  InvalidateAll(m_arrTrees);
}

void CSkinDialog::OnLButtonDown(UINT nFlags, CPoint point) {
  // A non-client press on the caption makes the system move the window with the mouse; a child
  // skin stays in place.
  if (!m_bChild) PostMessage(WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonDown(nFlags, point);
}

void CSkinDialog::OnMouseMove(UINT nFlags, CPoint point) {
  CDialog::OnMouseMove(nFlags, point);
  OnSkinMouseMove("", point.x, point.y);
}

CSkinButton* CSkinDialog::FindButton(const CString& strName) const {
  // A linear search returning the first match.
  for (int i = 0; i < m_arrButtons.GetSize(); ++i)
    if (m_arrButtons[i]->m_strName == strName) return m_arrButtons[i];
  return nullptr;
}

void CSkinDialog::EnableButton(CString strName, BOOL bEnable) {
  if (CSkinButton* pButton = FindButton(strName)) pButton->EnableWindow(bEnable);
}

void CSkinDialog::EnableAllButtons(BOOL bEnable) {
  for (int i = 0; i < m_arrButtons.GetSize(); ++i) m_arrButtons[i]->EnableWindow(bEnable);
}

int CSkinDialog::GetButtonCheck(CString strName) {
  const CSkinButton* pButton = FindButton(strName);
  return pButton ? pButton->m_bChecked : 0;
}

void CSkinDialog::SetButtonCheck(CString strName, BOOL bCheck) {
  if (CSkinButton* pButton = FindButton(strName)) pButton->SetCheck(bCheck);
}

void CSkinDialog::SetAllButtonsCheck(BOOL bCheck) {
  for (int i = 0; i < m_arrButtons.GetSize(); ++i) m_arrButtons[i]->SetCheck(bCheck);
}

// The name handlers do nothing here; derived windows override the ones they need.
void CSkinDialog::OnSkinButton(CString) {}

// The index must be a valid position in the array; it is not checked.
void CSkinDialog::OnSkinButtonIndex(int nIndex) { OnSkinButton(m_arrButtons[nIndex]->m_strName); }

void CSkinDialog::OnSkinSlider(CString, int, int) {}

void CSkinDialog::OnSkinSliderIndex(int nIndex, int nCode, int nPos) {
  OnSkinSlider(m_arrSliders[nIndex]->m_strName, nCode, nPos);
}

void CSkinDialog::OnSkinText(CString) {}

void CSkinDialog::OnSkinTextIndex(int nIndex) { OnSkinText(m_arrTexts[nIndex]->m_strName); }

void CSkinDialog::OnSkinMouseMove(CString, int, int) {}

void CSkinDialog::OnSkinCombo(CString) {}

void CSkinDialog::OnSkinComboIndex(int nIndex) { OnSkinCombo(m_arrCombos[nIndex]->m_strName); }
