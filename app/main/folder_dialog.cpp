// The folder picker over the standard file-open dialog.
#include "folder_dialog.h"

#include <qlafx/cfilefind.h>
#include <qlafx/message_box.h>

#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

enum class PathKind { Missing, Folder, File };

// stat follows links; a path that cannot be stat'ed for any reason, not only a missing one, counts
// as Missing.
PathKind KindOf(const CString& strPath) {
  struct stat info;
  if (stat(strPath, &info) != 0) return PathKind::Missing;
  return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
}

// The nearest ancestor of the path (the path included) that exists.
CString NearestExisting(CString strPath) {
  // The last component is stripped until something exists; a path with no slash, or whose only
  // slash comes first, ends at the root. Example: /mnt/usb/a/b with only /mnt present strips to
  // /mnt/usb/a, then /mnt/usb, then returns /mnt.
  while (KindOf(strPath) == PathKind::Missing) {
    const int nSlash = strPath.ReverseFind('/');
    if (nSlash <= 0) return "/";
    strPath = strPath.Left(nSlash);
  }
  return strPath;
}

// The stand-in for a valid drive: the nearest existing ancestor is a folder.
BOOL DriveIsValid(const CString& strPath) { return KindOf(NearestExisting(strPath)) == PathKind::Folder; }

// Creates the folder and every missing parent; 0 or the error number.
int MakeFolderPath(const CString& strPath) {
  // Stops at every slash and at the end; each prefix that is not yet a folder is made, and EEXIST
  // is let pass. Example: /a/b/c makes /a, /a/b, then /a/b/c; the empty prefix before the leading
  // slash is skipped.
  CString strPart;
  for (int i = 0; i <= strPath.GetLength(); ++i) {
    if (i < strPath.GetLength() && strPath[i] != '/') continue;
    strPart = strPath.Left(i);
    if (strPart.IsEmpty() || KindOf(strPart) == PathKind::Folder) continue;
    if (mkdir(strPart, 0777) != 0 && errno != EEXIST) return errno;
  }
  // A final path that already exists as a file gets past mkdir with EEXIST, and this check turns
  // it into ENOTDIR.
  return KindOf(strPath) == PathKind::Folder ? 0 : ENOTDIR;
}

// Why a folder could not be created, told by the kind of medium it was to go on.
CString CreationFailure(const CString& strPath, int nError, BOOL bFromEnter) {
  constexpr long kIso9660 = 0x9660, kUdf = 0x15013346, kNfs = 0x6969, kSmb = 0x517B;
  constexpr long kCifs = static_cast<long>(0xFF534D42), kSmb2 = static_cast<long>(0xFE534D42);
  struct statfs fs {};
  // The file-system type is read from the nearest existing ancestor, because the folder itself
  // does not exist; a failed statfs leaves type 0, which matches none of the kinds.
  const long nType = statfs(NearestExisting(strPath), &fs) == 0 ? static_cast<long>(fs.f_type) : 0;
  // Read-only errors are checked first: an optical medium gets its own text and any other one the
  // write-protection text. Network file systems come after them, and bFromEnter only picks the
  // wording of the general case.
  if (nError == EROFS && (nType == kIso9660 || nType == kUdf))
    return "You cannot create this folder\nas the CD ROM medium is read-only.";
  if (nError == EROFS) return "You cannot create this folder.\nThe medium may be write-protected.";
  if (nType == kNfs || nType == kSmb || nType == kCifs || nType == kSmb2)
    return "You do not have permission to create\nthis folder on the network.";
  return bFromEnter ? "You do not have permission or\notherwise cannot create this folder."
                    : "You do not have permission\nto create this folder.";
}

CString RealPath(const CString& strPath) {
  char resolved[PATH_MAX];
  // When the path cannot be resolved it is returned as given, so such paths are compared as plain
  // text.
  return realpath(strPath, resolved) ? CString(resolved) : strPath;
}

}  // namespace

BEGIN_MESSAGE_MAP(CFolderEdit, CEdit)
ON_WM_CHAR()
ON_WM_KEYDOWN()
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

void CFolderEdit::OnChar(UINT nChar, UINT, UINT) {
  // Tab moves to the dialog's own Open button; the edit claims every key, so the dialog never
  // moves the focus itself.
  if (nChar == '\t') {
    m_pDialog->m_btnOpen.SetFocus();
    return;
  }
  if (nChar == 0x1B) {
    // Escape is passed to the dialog window as a click on Cancel.
    GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return;
  }
  if (nChar == '\r' || nChar == '\n') {
    m_pDialog->OnEnterPath();
    return;
  }
  CString strBefore;
  GetWindowText(strBefore);
  // The text is read before and after the default handling, so caret moves and ignored keys
  // trigger nothing; Backspace forbids completion, so deleting back does not complete the name
  // again.
  Default();
  CString strAfter;
  GetWindowText(strAfter);
  // Only a key that changed the text looks for a folder to go to or complete.
  if (strAfter != strBefore) m_pDialog->OnPathTyped(nChar != VK_BACK);
}

void CFolderEdit::OnKeyDown(UINT nChar, UINT, UINT) {
  CString strBefore;
  GetWindowText(strBefore);
  Default();
  CString strAfter;
  GetWindowText(strAfter);
  // Delete comes as a key-down rather than a character, so it is checked here, also without
  // completion.
  if (nChar == VK_DELETE && strAfter != strBefore) m_pDialog->OnPathTyped(FALSE);
}

// DLGC_WANTALLKEYS is added to the default code so Tab, Enter and Escape reach OnChar instead of
// the dialog.
UINT CFolderEdit::OnGetDlgCode() { return static_cast<UINT>(Default()) | DLGC_WANTALLKEYS; }

BEGIN_MESSAGE_MAP(CFolderDlgWnd, CWnd)
ON_COMMAND(IDC_FOLDER_OPEN, OnOpenButton)
END_MESSAGE_MAP()

void CFolderDlgWnd::OnOpenButton() { m_pDialog->OnOpenButton(); }

CFolderDialog::CFolderDialog(LPCTSTR lpszFolder, LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, nullptr,
                  pParentWnd),
      m_strFolder(lpszFolder) {
  // The filter is built with '|' separators and then turned into the NUL-separated form; the
  // closing '||' becomes the final double NUL. The OPENFILENAME fields point into these members,
  // so SetTitle repoints lpstrTitle whenever it changes the text.
  m_strFilter = "Show Folders Only|.|";
  m_strFilter += lpszFilter ? lpszFilter : "All Files (*.*)|*.*||";
  m_strFilter.Replace('|', '\0');
  m_ofn.lpstrFilter = m_strFilter;
  m_ofn.lpstrInitialDir = m_strFolder;
  m_ofn.lpstrTitle = m_strTitle;
}

CString CFolderDialog::SetTitle(LPCTSTR lpszTitle) {
  if (lpszTitle) {
    m_strTitle = lpszTitle;
    m_ofn.lpstrTitle = m_strTitle;
  }
  return m_strTitle;
}

CString CFolderDialog::SetLabel(LPCTSTR lpszLabel) {
  if (lpszLabel) m_strLabel = lpszLabel;
  return m_strLabel;
}

CString CFolderDialog::SetButtonText(LPCTSTR lpszText) {
  if (lpszText) m_strButtonText = lpszText;
  return m_strButtonText;
}

void CFolderDialog::OnInitDone() {
  CWnd* pDialogWnd = GetParent();
  pDialogWnd->GetDlgItem(stc3)->SetWindowText(m_strLabel);
  // The common dialog window is subclassed so the Open button's WM_COMMAND reaches CFolderDlgWnd
  // and, through it, OnOpenButton.
  m_wndDialog.SubclassWindow(pDialogWnd->m_hWnd);

  CWnd* pNameBox = pDialogWnd->GetDlgItem(edt1);
  CRect rcBox;
  pNameBox->GetWindowRect(&rcBox);
  pDialogWnd->ScreenToClient(&rcBox);
  // The path edit takes the file-name box's rectangle and font and follows the label in the tab
  // order; the file-name box stays, hidden, for NavigateTo to use.
  m_wndPath.CreateEx(WS_EX_CLIENTEDGE, WC_EDIT, m_strFolder, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, rcBox,
                     pDialogWnd, IDC_FOLDER_PATH);
  m_wndPath.SetFont(pNameBox->GetFont(), FALSE);
  m_wndPath.SetWindowPos(pDialogWnd->GetDlgItem(stc3), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  CWnd* pOk = pDialogWnd->GetDlgItem(IDOK);
  CRect rcOk;
  pOk->GetWindowRect(&rcOk);
  pDialogWnd->ScreenToClient(&rcOk);
  // The Open button copies OK's rectangle and font and becomes the default button; it is ordered
  // after the path edit, and Cancel after it.
  m_btnOpen.Create(m_strButtonText, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, rcOk, pDialogWnd, IDC_FOLDER_OPEN);
  m_btnOpen.SetFont(pOk->GetFont(), FALSE);
  m_btnOpen.SetWindowPos(&m_wndPath, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  pDialogWnd->GetDlgItem(IDCANCEL)->SetWindowPos(&m_btnOpen, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  // OK loses its default style before it is hidden, so Enter never presses it, but the mouse
  // messages from NavigateTo still work on it.
  pOk->SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, MAKELPARAM(TRUE, 0));
  pOk->ShowWindow(SW_HIDE);
  pNameBox->ShowWindow(SW_HIDE);
  CFileDialog::OnInitDone();
}

void CFolderDialog::OnFolderChange() {
  m_strFolder = GetFolderPath();
  // The shown folder keeps a trailing '/' unless empty, so Absolute can append a relative path
  // directly.
  if (!m_strFolder.IsEmpty() && m_strFolder[m_strFolder.GetLength() - 1] != '/') m_strFolder += '/';
  if (m_wndPath.m_hWnd) {
    m_wndPath.SetWindowText(m_strFolder);
    m_wndPath.SetSel(m_strFolder.GetLength(), m_strFolder.GetLength());
  }
  CFileDialog::OnFolderChange();
  FocusPath();
}

BOOL CFolderDialog::OnFileNameOK() { return TRUE; }

CString CFolderDialog::Absolute(const CString& strPath) const {
  // Example: with /home/u/ shown, 'clips' becomes /home/u/clips, and an empty path gives the shown
  // folder itself.
  if (!strPath.IsEmpty() && strPath[0] == '/') return strPath;
  return m_strFolder + strPath;
}

void CFolderDialog::FocusPath() {
  if (m_wndPath.m_hWnd) m_wndPath.SetFocus();
}

void CFolderDialog::ShowMessage(const CString& strText) {
  ::MessageBox(GetParent()->m_hWnd, strText, m_strTitle, MB_OK);
  FocusPath();
}

void CFolderDialog::NavigateTo(CWnd* pDialogWnd, CString strPath) {
  // The common dialog does the navigating: the path goes into the hidden file-name box and OK is
  // clicked with mouse messages. It then changes folder and calls OnFolderChange, which rewrites
  // the path edit.
  pDialogWnd->GetDlgItem(edt1)->SetWindowText(strPath);
  CString strTyped;
  m_wndPath.GetWindowText(strTyped);
  const DWORD dwSel = m_wndPath.GetSel();

  HWND hOk = ::GetDlgItem(pDialogWnd->m_hWnd, IDOK);
  ::SendMessage(hOk, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  ::SendMessage(hOk, WM_LBUTTONUP, 0, 0);

  CString strNow;
  m_wndPath.GetWindowText(strNow);
  // The typed text and its selection come back unless the text was empty, began with '.', or
  // equals the new folder with or without its trailing slash; then the caret just goes to the end.
  if (!strTyped.IsEmpty() && strTyped[0] != '.' && strTyped != strNow && strNow != strTyped + "/") {
    // The typed text stays as typed.
    m_wndPath.SetWindowText(strTyped);
    m_wndPath.SetSel(LOWORD(dwSel), HIWORD(dwSel));
  } else {
    m_wndPath.SetSel(strNow.GetLength(), strNow.GetLength());
  }
}

BOOL CFolderDialog::OfferToCreate(const CString& strPath, BOOL bFromEnter) {
  // Declining leaves everything as it was and returns FALSE.
  if (::MessageBox(GetParent()->m_hWnd, strPath + "\nThis folder does not exist.\n\nDo you want to create it?",
                   m_strTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    FocusPath();
    return FALSE;
  }
  const CString strAbsolute = Absolute(strPath);
  const int nError = MakeFolderPath(strAbsolute);
  if (nError == 0) return TRUE;
  ShowMessage(CreationFailure(strAbsolute, nError, bFromEnter));
  return FALSE;
}

void CFolderDialog::AcceptFolder(const CString& strPath) {
  CWnd* pDialogWnd = GetParent();
  // The target is resolved before navigating, because navigation rewrites m_strFolder, the folder
  // a relative path is made absolute against.
  const CString strTarget = RealPath(Absolute(strPath));
  NavigateTo(pDialogWnd, strPath);
  // Navigation that stopped short (a folder that cannot be listed) must not hand back the
  // folder shown instead of the one accepted.
  if (!strPath.IsEmpty() && RealPath(m_strFolder) != strTarget) {
    ShowMessage(strPath + "\nThis folder cannot be opened.");
    return;
  }
  ::EndDialog(pDialogWnd->m_hWnd, IDOK);
}

void CFolderDialog::OnOpenButton() {
  CString strPath;
  m_wndPath.GetWindowText(strPath);
  // An empty path or the root is accepted without checks; an empty path accepts the folder shown.
  if (strPath.IsEmpty() || strPath == "/") {
    AcceptFolder(strPath);
    return;
  }
  // One trailing slash is dropped before the path is classified. Example: 'clips/' is checked as
  // 'clips'.
  if (strPath[strPath.GetLength() - 1] == '/') strPath = strPath.Left(strPath.GetLength() - 1);
  switch (KindOf(Absolute(strPath))) {
    case PathKind::Folder: AcceptFolder(strPath); return;
    case PathKind::File: ShowMessage(strPath + "\nThis is a file not a directory."); return;
    case PathKind::Missing:
      // A missing folder is offered for creation only when its nearest existing ancestor is a
      // folder.
      if (!DriveIsValid(Absolute(strPath))) {
        ShowMessage(strPath + "\nThe drive is invalid.");
      } else if (OfferToCreate(strPath, FALSE)) {
        AcceptFolder(strPath);
      }
      return;
  }
}

void CFolderDialog::OnEnterPath() {
  CString strPath;
  m_wndPath.GetWindowText(strPath);
  // The length check keeps a lone '/' as the root here.
  if (strPath.GetLength() > 1 && strPath[strPath.GetLength() - 1] == '/')
    strPath = strPath.Left(strPath.GetLength() - 1);
  CWnd* pDialogWnd = GetParent();
  if (strPath.IsEmpty() || strPath == "/") {
    NavigateTo(pDialogWnd, strPath);
    FocusPath();
    return;
  }
  const CString strAbsolute = Absolute(strPath);
  // A missing folder on a valid drive is created first, and declining stops here; a missing path
  // on an invalid drive goes to NavigateTo without an offer.
  if (KindOf(strAbsolute) == PathKind::Missing && DriveIsValid(strAbsolute) && !OfferToCreate(strPath, TRUE)) return;
  NavigateTo(pDialogWnd, strPath);
  CString strNow;
  m_wndPath.GetWindowText(strNow);
  // After Enter the edit ends in '/' with the caret at its end, ready for the next name.
  if (strNow.IsEmpty() || strNow[strNow.GetLength() - 1] != '/') {
    strNow += '/';
    m_wndPath.SetWindowText(strNow);
  }
  m_wndPath.SetSel(strNow.GetLength(), strNow.GetLength());
  FocusPath();
}

void CFolderDialog::OnPathTyped(BOOL bMayComplete) {
  CString strText;
  m_wndPath.GetWindowText(strText);
  const int nLength = strText.GetLength();
  const DWORD dwSel = m_wndPath.GetSel();
  // A lone '/' goes to the root, and a path ending in '/' navigates only once it names an existing
  // folder. Otherwise completion runs when allowed and the selection starts at the end of the
  // text.
  if (strText == "/") {
    NavigateTo(GetParent(), strText);
  } else if (nLength > 0 && strText[nLength - 1] == '/') {
    if (KindOf(Absolute(strText)) == PathKind::Folder) NavigateTo(GetParent(), strText);
  } else if (bMayComplete && LOWORD(dwSel) == nLength) {
    CompleteName(strText, LOWORD(dwSel), HIWORD(dwSel));
  }
  FocusPath();
}

void CFolderDialog::CompleteName(const CString& strText, int nStart, int nEnd) {
  CFileFind finder;
  // Every entry starting with the typed text is scanned; files are skipped, the folders are
  // counted, and the last folder name found is kept.
  BOOL bMore = finder.FindFile(Absolute(strText) + "*");
  int nFolders = 0;
  CString strName;
  while (bMore) {
    bMore = finder.FindNextFile();
    if (!finder.IsDirectory()) continue;
    ++nFolders;
    strName = finder.GetFileName();
  }
  // Completion needs exactly one matching folder. Example: typing 'cl' beside clips/ and clones/
  // completes nothing; with clips/ alone the edit shows 'clips' with 'ips' selected.
  if (nFolders != 1) return;
  // The typed part gives way to the real name, letter case and all: on this file system
  // another case would name another folder.
  const int nTyped = strText.GetLength() - (strText.ReverseFind('/') + 1);
  m_wndPath.SetWindowText(strText.Left(strText.GetLength() - nTyped) + strName);
  m_wndPath.SetSel(nStart, nEnd + strName.GetLength() - nTyped);
}
