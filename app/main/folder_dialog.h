// CFolderDialog: the standard file-open dialog turned into a folder chooser. Its list
// shows folders only; a path edit of its own lies over the file-name box and an Open
// button of its own over OK. Typed paths are checked, a missing folder is created on
// request, typing completes folder names, and Enter goes to the typed folder without
// ending the dialog. The result is the chosen folder with a trailing '/'.
//
// Paths are POSIX paths, absolute or relative to the folder shown. A path is "on an
// invalid drive" when its nearest existing ancestor is not a folder.
#pragma once

#include <qlafx/cfiledialog.h>
#include <qlafx/controls.h>

constexpr int IDC_FOLDER_PATH = 181;
constexpr int IDC_FOLDER_OPEN = 182;

class CFolderDialog;

// The path edit: Tab, Enter and Escape are its own (it wants every key); after each key
// that changes its text it may navigate or complete a folder name.
class CFolderEdit : public CEdit {
 public:
  explicit CFolderEdit(CFolderDialog* pDialog) : m_pDialog(pDialog) {}

  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  UINT OnGetDlgCode();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  CFolderDialog* m_pDialog;
};

// Subclasses the common dialog's own window to receive the Open button's click.
class CFolderDlgWnd : public CWnd {
 public:
  explicit CFolderDlgWnd(CFolderDialog* pDialog) : m_pDialog(pDialog) {}

  void OnOpenButton();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  CFolderDialog* m_pDialog;
};

class CFolderDialog : public CFileDialog {
 public:
  CFolderDialog(LPCTSTR lpszFolder = nullptr, LPCTSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);

  // Each replaces its text when one is given and returns the text kept; call them before
  // the dialog runs.
  CString SetTitle(LPCTSTR lpszTitle = nullptr);
  CString SetLabel(LPCTSTR lpszLabel = nullptr);
  CString SetButtonText(LPCTSTR lpszText = nullptr);

  CString GetSelectedFolder() const { return m_strFolder; }

  // The own Open button: checks the typed path, creates it on request, and ends the
  // dialog with IDOK once the list shows that very folder.
  void OnOpenButton();
  // Enter in the path edit: goes to the typed folder (created on request).
  void OnEnterPath();
  // After a key that changed the path edit's text: navigates to a typed folder ending in
  // '/', or completes the last name when exactly one folder starts with it.
  void OnPathTyped(BOOL bMayComplete);
  // Puts the path into the hidden file-name box and presses the hidden OK button.
  void NavigateTo(CWnd* pDialogWnd, CString strPath);

 protected:
  void OnInitDone() override;
  void OnFolderChange() override;
  // Rejects every file: choosing a file never ends the dialog.
  BOOL OnFileNameOK() override;

 private:
  friend class CFolderEdit;

  // The path made absolute against the folder shown.
  CString Absolute(const CString& strPath) const;
  // Asks whether to create the missing folder; on yes, creates it with its parents and
  // explains a failure. TRUE when the folder now exists.
  BOOL OfferToCreate(const CString& strPath, BOOL bFromEnter);
  void ShowMessage(const CString& strText);
  void AcceptFolder(const CString& strPath);
  void CompleteName(const CString& strText, int nStart, int nEnd);
  void FocusPath();

  CString m_strButtonText = "Open";
  CString m_strLabel = "Folder:";
  CString m_strTitle = "Select Folder";
  CString m_strFolder;
  CString m_strFilter;
  CFolderDlgWnd m_wndDialog{this};
  CFolderEdit m_wndPath{this};
  CButton m_btnOpen;
};
