// CFileDialog: the standard file-open dialog, run modally over its owner. It is built
// from the layer's own windows: the common dialog's window W holds a folder list, the
// file-name box with its label, the file-type list and the OK and Cancel buttons under
// the standard control identifiers below; the CFileDialog object itself lives in an
// invisible child of W, so that GetParent() reaches W, as derived dialogs expect.
//
// Paths are POSIX paths. The file-name box takes a name or a path, absolute or relative
// to the folder shown: a folder is changed into, a file ends the dialog with IDOK unless
// OnFileNameOK rejects it. Folders are listed whatever the filter; files only when they
// match a pattern of the chosen filter, without regard to letter case.
#pragma once

#include <qlafx/cdialog.h>

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// Control identifiers of the standard dialog.
constexpr int stc2 = 1089;  // "Files of type:" label
constexpr int stc3 = 1090;  // file-name label
constexpr int stc4 = 1091;  // the folder shown
constexpr int lst1 = 1120;  // folder and file list
constexpr int cmb1 = 1136;  // file types
constexpr int edt1 = 1152;  // file-name box

struct OPENFILENAME {
  DWORD Flags;
  // Pairs of description and patterns (separated by ';'), each NUL-terminated; an empty
  // string ends the list.
  LPCSTR lpstrFilter;
  DWORD nFilterIndex;  // 1-based
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
};

class CFileDialog : public CDialog {
 public:
  // lpszFilter is written with '|' separators ("Text (*.txt)|*.txt||"); the owner is
  // pParentWnd, else the application's main window. No default extension is added to
  // typed names, so lpszDefExt is not kept.
  explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                       CWnd* pParentWnd = nullptr);

  // IDOK or IDCANCEL; the owner takes no input meanwhile.
  INT_PTR DoModal() override;

  // After IDOK: the chosen file's full path, and its name.
  CString GetPathName() const;
  CString GetFileName() const;
  // While the dialog runs: the folder shown, without a trailing '/' but for the root.
  CString GetFolderPath() const;

  OPENFILENAME m_ofn{};

 protected:
  // W's controls exist and are laid out.
  virtual void OnInitDone();
  // W shows a new folder (also the first one, after OnInitDone).
  virtual void OnFolderChange();
  // A file was chosen; TRUE rejects it and keeps the dialog open.
  virtual BOOL OnFileNameOK();

 private:
  friend struct FileDialogAccess;

  BOOL m_bOpenFileDialog;
  CString m_strFilter;       // the constructor's filter with NUL separators
  CString m_strFileName;     // the initial name, then the chosen path
  HWND m_hDialog = nullptr;  // W while the dialog runs
};
