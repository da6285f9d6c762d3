// The section readers of the skinned dialog: buttons, text labels, sliders and progress
// bars, one control per numbered entry of their section.
#include "skin/device_tree.h"
#include "skin/flat_combo_box.h"
#include "skin/gif_picture.h"
#include "skin/glyph_text.h"
#include "skin/skin_controls.h"
#include "skin/skin_dialog.h"

#include <functional>
#include <memory>

namespace {

// Beyond these a control rectangle is damage, not a design: the entry creates nothing,
// so that a hostile skin cannot ask for a control of gigabytes.
constexpr int kMaxControlExtent = 4096;
// The coordinate bound applies only to the left and top edges; the right and bottom edges stay
// within the bound plus kMaxControlExtent through the extent checks.
constexpr int kMaxCoordinate = 32767;

// The widths are computed in long long so that extreme coordinates cannot overflow the
// subtraction. For example, (10, 20, 110, 60) gives 100 x 40 and passes, while a right edge left
// of the left edge gives a negative width and fails. A zero-sized rectangle is accepted.
BOOL IsUsableRect(const CRect& rc) {
  const long long cx = static_cast<long long>(rc.right) - rc.left;
  const long long cy = static_cast<long long>(rc.bottom) - rc.top;
  const bool bInside =
      rc.left >= -kMaxCoordinate && rc.left <= kMaxCoordinate && rc.top >= -kMaxCoordinate && rc.top <= kMaxCoordinate;
  return bInside && cx >= 0 && cy >= 0 && cx <= kMaxControlExtent && cy <= kMaxControlExtent ? TRUE : FALSE;
}

// Only the first character is compared, and case matters: "T", "True" and "Tx" all count for 'T',
// while "t" and an empty token do not.
BOOL IsFlag(const CString& strToken, char chFlag) {
  return !strToken.IsEmpty() && strToken[0] == chFlag ? TRUE : FALSE;
}

// Three decimal fields: the first three characters, three from the fourth, the last three.
COLORREF ParseColour(const CString& strToken) {
  // A field that parses outside 0 to 255 becomes 255, not 0.
  auto channel = [](const CString& strField) {
    const int nValue = ParseInt(strField);
    return nValue < 0 || nValue > 255 ? 255 : nValue;
  };
  // "201211221" gives 201, 211, 221. A token shorter than four characters has no green field and
  // is read from an empty string. Left(3) and Right(3) overlap when the token is shorter than six
  // characters.
  const int nLength = strToken.GetLength();
  const int nRed = channel(strToken.Left(3));
  const int nGreen = channel(nLength > 3 ? strToken.Mid(3, 3) : CString());
  const int nBlue = channel(strToken.Right(3));
  return RGB(nRed, nGreen, nBlue);
}

// The frame every reader shares: entries "1" to N, N the number of keys the section
// holds, empty entries skipped. The callback gets the entry's line and its number less one.
void ForEachEntry(const CIniReader& ini, const char* lpszSection, const std::function<void(CString&, int)>& fnEntry) {
  // Only the number of keys is used, not their names. With the keys "1", "2" and "5", N is 3, so
  // "1", "2" and "3" are read; "3" is empty and skipped, and "5" is never reached.
  CStringArray arrNames;
  ini.GetKeyNames(lpszSection, arrNames);
  for (int i = 0; i < arrNames.GetSize(); ++i) {
    CString strKey;
    strKey.Format("%d", i + 1);
    CString strLine = ini.GetString(lpszSection, strKey, "");
    if (strLine.IsEmpty()) continue;
    fnEntry(strLine, i);
  }
}

// This overload serves the readers that have no use for the entry number.
void ForEachEntry(const CIniReader& ini, const char* lpszSection, const std::function<void(CString&)>& fnEntry) {
  ForEachEntry(ini, lpszSection, [&fnEntry](CString& strLine, int) { fnEntry(strLine); });
}

}  // namespace

// Each reader takes its tokens in the order they stand in the line and checks the rectangle only
// after reading all of them. A failed check or a failed Create returns from the callback, and the
// unique_ptr then destroys the control. Ownership passes to the array only after setup.
void CSkinDialog::ReadButtonInfo(CIniReader ini) {
  ForEachEntry(ini, "BUTTONINFO", [this](CString& strLine) {
    const CString strName = NextToken(strLine);
    const CRect rc = ParseRect(strLine);
    const CString strTooltip = NextToken(strLine);
    const CString strToggle = NextToken(strLine);
    if (!IsUsableRect(rc)) return;

    auto pButton = std::make_unique<CSkinButton>();
    if (!pButton->Create("", WS_VISIBLE, rc, this, 0)) return;
    pButton->SetSkin(rc, &m_bmpMain, &m_bmpOver, &m_bmpDown, &m_bmpDisabled);
    pButton->SetTooltipText(strTooltip, TRUE);
    // The toggle flag is true only for a token starting with 'T'.
    pButton->m_bToggle = IsFlag(strToggle, 'T');
    pButton->m_strName = strName;
    // The index is the array size before Add, so it equals the control's position in m_arrButtons.
    pButton->m_nIndex = m_arrButtons.GetSize();
    m_arrButtons.Add(pButton.release());
  });
}

// Fields in order: name, face, bold flag, a second flag, height, colour triple, rectangle, text,
// centring flag.
void CSkinDialog::ReadTextInfo(CIniReader ini) {
  ForEachEntry(ini, "TEXTINFO", [this](CString& strLine) {
    const CString strName = NextToken(strLine);
    const CString strFace = NextToken(strLine);
    const BOOL bBold = IsFlag(NextToken(strLine), 'T');
    const BOOL bItalic = IsFlag(NextToken(strLine), 'F');
    const int nHeight = ParseInt(NextToken(strLine));
    const COLORREF crText = ParseColour(NextToken(strLine));
    const CRect rc = ParseRect(strLine);
    const CString strText = NextToken(strLine);
    const BOOL bCentre = IsFlag(NextToken(strLine), 'T');
    if (!IsUsableRect(rc)) return;

    auto pText = std::make_unique<CSkinText>();
    if (!pText->Create(strText, WS_VISIBLE, rc, this, 0)) return;
    pText->SetBackground(rc, &m_bmpMain);
    pText->SetText(strText);
    pText->m_crText = crText;
    pText->m_bCentre = bCentre;

    // The point font supplies what the height, weight and slant below leave open.
    CFont font;
    // The LOGFONT is filled from a point font so that the face and the other fields come from the
    // platform. The CFont is deleted before CreateFontIndirect reuses the same object.
    font.CreatePointFont(nHeight, strFace);
    LOGFONT lf{};
    font.GetLogFont(&lf);
    font.DeleteObject();
    // A positive lfHeight asks for a cell height in logical units equal to the skin's height
    // value.
    lf.lfHeight = nHeight;
    lf.lfWeight = bBold ? 700 : 400;
    lf.lfItalic = bItalic ? 1 : 0;
    font.CreateFontIndirect(&lf);
    pText->SetLabelFont(&font);

    pText->m_strName = strName;
    pText->m_nIndex = m_arrTexts.GetSize();
    m_arrTexts.Add(pText.release());
  });
}

void CSkinDialog::ReadTrackbarInfo(CIniReader ini) {
  // Thumb image names in the skin are relative to the INI file's own folder.
  const CString strFolder = GetFolderOfPath(ini.m_strPath);
  ForEachEntry(ini, "TRACKBARINFO", [this, &strFolder](CString& strLine) {
    const CString strName = NextToken(strLine);
    const CString strThumb = NextToken(strLine);
    const CString strThumbPressed = NextToken(strLine);
    const CRect rc = ParseRect(strLine);
    const BOOL bHorizontal = IsFlag(NextToken(strLine), 'H');
    const int nPos = ParseInt(NextToken(strLine));
    // This token is read and discarded.
    NextToken(strLine);
    if (!IsUsableRect(rc)) return;

    auto pSlider = std::make_unique<CSkinSlider>();
    if (!pSlider->Create(WS_VISIBLE, rc, this, 0)) return;
    pSlider->SetSkin(rc, &m_bmpMain, strFolder + strThumb, strFolder + strThumbPressed);
    // TBM_SETPOS with TRUE sets the position and redraws the thumb.
    pSlider->SendMessage(TBM_SETPOS, TRUE, nPos);
    // Sliders are created horizontal; a token that does not start with 'H' adds TBS_VERT
    // afterwards.
    if (!bHorizontal) pSlider->ModifyStyle(0, TBS_VERT);
    pSlider->m_strName = strName;
    pSlider->m_nIndex = m_arrSliders.GetSize();
    m_arrSliders.Add(pSlider.release());
  });
}

void CSkinDialog::ReadProgressInfo(CIniReader ini) {
  ForEachEntry(ini, "PROGRESSINFO", [this](CString& strLine) {
    const CString strName = NextToken(strLine);
    const CString strTooltip = NextToken(strLine);
    const CRect rc = ParseRect(strLine);
    const BOOL bVertical = IsFlag(NextToken(strLine), 'H');
    if (!IsUsableRect(rc)) return;

    auto pProgress = std::make_unique<CSkinProgress>();
    if (!pProgress->Create("", WS_VISIBLE, rc, this, 0)) return;
    // The progress bar is skinned from the main and the pressed screen images.
    pProgress->SetSkin(rc, &m_bmpMain, &m_bmpDown);
    pProgress->SetTooltipText(strTooltip, TRUE);
    pProgress->m_bVertical = bVertical;
    pProgress->m_strName = strName;
    pProgress->m_nIndex = m_arrProgress.GetSize();
    m_arrProgress.Add(pProgress.release());
  });
}

void CSkinDialog::ReadGifImgInfo(CIniReader ini) {
  const CString strFolder = GetFolderOfPath(ini.m_strPath);
  ForEachEntry(ini, "GIFIMGINFO", [this, &strFolder](CString& strLine) {
    const CString strName = NextToken(strLine);
    const CRect rc = ParseRect(strLine);
    const CString strFile = NextToken(strLine);
    if (!IsUsableRect(rc)) return;

    auto pGif = std::make_unique<CGifPicture>();
    if (!pGif->Create("", WS_VISIBLE, rc, this, 0)) return;
    // The GIF path is relative to the INI file's folder. Animation starts as soon as the control
    // has its file and background.
    pGif->LoadFile(strFolder + strFile);
    pGif->SetBackground(rc.left, rc.top, rc.right, rc.bottom, &m_bmpMain);
    pGif->StartAnimation();
    pGif->m_strName = strName;
    pGif->m_nIndex = m_arrGifs.GetSize();
    m_arrGifs.Add(pGif.release());
  });
}

void CSkinDialog::ReadBmpTextInfo(CIniReader ini) {
  ForEachEntry(ini, "BMPTEXTINFO", [this](CString& strLine) {
    const CString strName = NextToken(strLine);
    const CRect rc = ParseRect(strLine);
    // The two tokens between the rectangle and the text are skipped, as is the one after the text.
    NextToken(strLine);
    NextToken(strLine);
    const CString strText = NextToken(strLine);
    NextToken(strLine);
    if (!IsUsableRect(rc)) return;

    auto pGlyphs = std::make_unique<CGlyphText>();
    if (!pGlyphs->Create("", WS_VISIBLE, rc, this, 0)) return;
    pGlyphs->SetBackground(rc.left, rc.top, rc.right, rc.bottom, &m_bmpMain);
    pGlyphs->SetPadMode(1, 1);
    pGlyphs->SetText(strText, 1);
    pGlyphs->m_strName = strName;
    pGlyphs->m_nIndex = m_arrGlyphTexts.GetSize();
    m_arrGlyphTexts.Add(pGlyphs.release());
  });
}

void CSkinDialog::ReadComboBoxInfo(CIniReader ini) {
  ForEachEntry(ini, "COMBOBOXINFO", [this](CString& strLine, int nEntry) {
    const CString strName = NextToken(strLine);
    const CRect rc = ParseRect(strLine);
    if (!IsUsableRect(rc)) return;

    auto pCombo = std::make_unique<CFlatComboBox>();
    // The control id is 10000 plus the entry's number less one, so entry "3" gets 10002.
    if (!pCombo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, rc, this, 10000 + nEntry)) return;
    pCombo->m_nIndex = m_arrCombos.GetSize();
    pCombo->m_strName = strName;
    pCombo->SetBackground(rc.left, rc.top, rc.right, rc.bottom, &m_bmpMain);
    m_arrCombos.Add(pCombo.release());
  });
}

void CSkinDialog::ReadDeviceTreeInfo(CIniReader ini) {
  ForEachEntry(ini, "DEVICETREEINFO", [this](CString& strLine) {
    const CString strName = NextToken(strLine);
    // Unlike the text labels, the colour here is a plain integer, not a triple.
    const COLORREF crText = static_cast<COLORREF>(ParseInt(NextToken(strLine)));
    const CRect rc = ParseRect(strLine);
    if (!IsUsableRect(rc)) return;

    auto pTree = std::make_unique<CDeviceTree>();
    constexpr DWORD kStyle = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TVS_HASBUTTONS |
                             TVS_HASLINES | TVS_LINESATROOT;
    // Every tree gets the same control id, 1025.
    if (!pTree->Create(kStyle, rc, this, 1025)) return;
    pTree->m_nIndex = m_arrTrees.GetSize();
    pTree->m_strName = strName;
    pTree->SetTextColor(crText);
    pTree->SetBackground(rc.left, rc.top, rc.right, rc.bottom, &m_bmpMain, crText);
    // The tree takes the focus, and Invalidate(TRUE) with UpdateWindow erases and paints it at
    // once instead of at the next paint message.
    pTree->SetFocus();
    pTree->Invalidate(TRUE);
    pTree->UpdateWindow();
    m_arrTrees.Add(pTree.release());
  });
}
