// CFileDialog and the common dialog's window W: its controls, the folder list, taking
// the file-name box, the modal run.
#include <qlafx/cfiledialog.h>

#include <qlafx/common_controls.h>
#include <qlafx/message_box.h>

#include "window_classes.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The notifications go from W's procedure to the dialog object.
struct FileDialogAccess {
  // Static forwarders through which this file's free functions reach the dialog's hooks and
  // m_strFileName.
  static void InitDone(CFileDialog* d) { d->OnInitDone(); }
  static void FolderChange(CFileDialog* d) { d->OnFolderChange(); }
  static BOOL FileNameOK(CFileDialog* d) { return d->OnFileNameOK(); }
  // Stores the full path; GetPathName returns it and GetFileName takes the part after its last
  // slash.
  static void Chosen(CFileDialog* d, const std::string& path) { d->m_strFileName = path.c_str(); }
};

namespace qlafx {
namespace {

// One row of the folder list; folder is set for directories and for the ".." row.
struct Entry {
  std::string name;
  bool folder;
};

// Per-window state of W, made by the class's factory; DoModal fills dialog, flags and filters
// before the first folder is shown, so handlers check dialog for null.
struct FileDialogState : ClassState {
  CFileDialog* dialog = nullptr;
  DWORD flags = 0;
  std::string folder;
  // Pairs parsed by parseFilter, in the order of the filter string.
  std::vector<std::pair<std::string, std::string>> filters;  // description, patterns
  // Zero-based index into filters, read only when filters is not empty.
  int filter = 0;
  // Indexed by each tree item's lParam; showEntries refills the tree whenever this is replaced,
  // keeping the indices matched.
  std::vector<Entry> entries;
};

// Case-insensitive comparison of ASCII letters, used for sorting names.
int caseless(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()); }

// Patterns are separated by ';': "*.txt;*.log" tries "*.txt", then "*.log". A trailing ';' yields
// an empty piece, which is skipped, and the loop ends once start passes the end.
bool matchesFilter(const std::string& name, const std::string& patterns) {
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string pattern = patterns.substr(start, end - start);
    // "*.*" names every file, with or without a dot.
    if (pattern == "*.*") pattern = "*";
    if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string parentOf(const std::string& folder) {
  const std::string parent = fs::path(folder).parent_path().string();
  // A parent that comes out empty, as for a bare name with no slash, becomes the root.
  return parent.empty() ? "/" : parent;
}

// The entries of a folder, folders first; false when it cannot be listed.
bool readFolder(const std::string& folder, const std::string& patterns, std::vector<Entry>& entries) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  entries.clear();
  while (const dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    // Names starting with '.' are left out, "." and ".." included; ".." is put back after sorting.
    if (name.empty() || name[0] == '.') continue;
    std::error_code error;
    // The error_code overload makes an unreadable entry count as a file instead of throwing;
    // is_directory follows links, so a link to a folder lists as a folder.
    const bool folderEntry = fs::is_directory(fs::path(folder) / name, error);
    // Folders are listed whatever the filter; files only when a pattern matches.
    if (folderEntry || matchesFilter(name, patterns)) entries.push_back({name, folderEntry});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Folders sort before files, and each group by name without regard to case.
    if (a.folder != b.folder) return a.folder;
    return caseless(a.name, b.name) < 0;
  });
  // Inserted after sorting, so ".." stays on top; the root has no such row.
  if (folder != "/") entries.insert(entries.begin(), Entry{"..", true});
  return true;
}

void showEntries(HWND dialog, const FileDialogState& state) {
  HWND list = GetDlgItem(dialog, lst1);
  SendMessage(list, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  for (size_t i = 0; i < state.entries.size(); ++i) {
    std::string text = state.entries[i].name + (state.entries[i].folder && i > 0 ? "/" : "");
    TVINSERTSTRUCT insert{TVI_ROOT, TVI_LAST, {}};
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = text.data();
    // The entry's index travels as the item's lParam, which selectedEntry reads back.
    insert.item.lParam = static_cast<LPARAM>(i);
    SendMessage(list, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert));
  }
  // The static at the top shows the current folder's path.
  SetDlgItemText(dialog, stc4, state.folder.c_str());
}

// Shows the folder; false, changing nothing, when it cannot be listed.
bool changeFolder(HWND dialog, FileDialogState& state, const std::string& folder, bool notify) {
  std::vector<Entry> entries;
  // The chosen filter's patterns, or "*" when no filter string was given.
  const std::string patterns = state.filters.empty() ? "*" : state.filters[static_cast<size_t>(state.filter)].second;
  // Reading into a local vector first leaves the state as it was when listing fails.
  if (!readFolder(folder, patterns, entries)) return false;
  state.folder = folder;
  state.entries = std::move(entries);
  showEntries(dialog, state);
  // Callers pass notify false for the first listing and for a filter change, so OnFolderChange
  // hears only of moves between folders.
  if (notify && state.dialog) FileDialogAccess::FolderChange(state.dialog);
  return true;
}

std::string absoluteIn(const std::string& folder, const std::string& name) {
  // name must not be empty; takeFileName checks this, and list entries always have names. Absolute
  // names are used as they are, others are joined to folder.
  fs::path path = name[0] == '/' ? fs::path(name) : fs::path(folder) / name;
  // Removes "." and ".." textually: "/home/a" with "../b" gives "/home/b". The loop then drops
  // trailing slashes, such as the one "/home/a/." leaves, but keeps "/" for the root.
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// A warning box titled with the dialog's own title, its text being the name as typed followed by
// message.
void refuse(HWND dialog, const std::string& name, const char* message) {
  char title[256];
  GetWindowText(dialog, title, sizeof title);
  MessageBox(dialog, (name + message).c_str(), title, MB_OK | MB_ICONWARNING);
}

// OK: the file-name box names a folder to change into or the file chosen.
void takeFileName(HWND dialog, FileDialogState& state) {
  char buffer[4096];
  // Longer names are cut to the buffer by GetDlgItemText.
  GetDlgItemText(dialog, edt1, buffer, sizeof buffer);
  const std::string name = buffer;
  if (name.empty()) return;
  const std::string path = absoluteIn(state.folder, name);
  std::error_code error;
  // A typed folder is entered, and the box is emptied only if that folder could be listed.
  if (fs::is_directory(path, error)) {
    if (changeFolder(dialog, state, path, true)) SetDlgItemText(dialog, edt1, "");
    return;
  }
  // With OFN_PATHMUSTEXIST the folder that would hold the file must exist.
  if ((state.flags & OFN_PATHMUSTEXIST) && !fs::is_directory(parentOf(path), error)) {
    refuse(dialog, name, "\nPath does not exist.\nCheck the path and try again.");
    return;
  }
  if ((state.flags & OFN_FILEMUSTEXIST) && !fs::exists(path, error)) {
    refuse(dialog, name, "\nFile not found.\nCheck the file name and try again.");
    return;
  }
  if (!state.dialog) return;
  // The path is stored before OnFileNameOK, so an override can read it with GetPathName; TRUE from
  // it keeps the dialog open.
  FileDialogAccess::Chosen(state.dialog, path);
  if (FileDialogAccess::FileNameOK(state.dialog)) return;
  EndDialog(dialog, IDOK);
}

const Entry* selectedEntry(HWND dialog, const FileDialogState& state) {
  HWND list = GetDlgItem(dialog, lst1);
  TVITEM item{};
  item.mask = TVIF_PARAM;
  // TVGN_CARET gives the selected item, or null when none is selected.
  item.hItem = reinterpret_cast<HTREEITEM>(SendMessage(list, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item.hItem || !SendMessage(list, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  const auto index = static_cast<size_t>(item.lParam);
  // An index outside entries yields null instead of a stale row.
  return index < state.entries.size() ? &state.entries[index] : nullptr;
}

void onListNotify(HWND dialog, FileDialogState& state, UINT code) {
  const Entry* entry = selectedEntry(dialog, state);
  if (!entry) return;
  // Selecting a file copies its name into the box; selecting a folder leaves the box alone.
  if (code == TVN_SELCHANGED && !entry->folder) SetDlgItemText(dialog, edt1, entry->name.c_str());
  if (code != NM_DBLCLK) return;
  if (entry->folder) {
    // ".." climbs to the parent; any other folder is joined to the current one.
    changeFolder(dialog, state, entry->name == ".." ? parentOf(state.folder) : absoluteIn(state.folder, entry->name),
                 true);
  } else {
    SetDlgItemText(dialog, edt1, entry->name.c_str());
    // Double-clicking a file acts as pressing OK with its name in the box.
    takeFileName(dialog, state);
  }
}

LRESULT fileDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = stateOf<FileDialogState>(window);
  // Messages that arrive before the window's state exists go straight to DefDlgProc.
  if (state) {
    switch (message) {
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK: takeFileName(window, *state); return 0;
          case IDCANCEL: EndDialog(window, IDCANCEL); return 0;
          case cmb1:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
              const int pick = static_cast<int>(SendMessage(GetDlgItem(window, cmb1), CB_GETCURSEL, 0, 0));
              if (pick >= 0 && pick < static_cast<int>(state->filters.size())) state->filter = pick;
              // Rereads the current folder with the new patterns, without telling the dialog
              // object.
              changeFolder(window, *state, state->folder, false);
            }
            return 0;
          default: break;
        }
        break;
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only notifications from the folder list are acted on; every WM_NOTIFY returns 0.
        if (header && header->idFrom == static_cast<UINT_PTR>(lst1)) onListNotify(window, *state, header->code);
        return 0;
      }
      default: break;
    }
  }
  // Commands from other controls and all other messages go to DefDlgProc.
  return DefDlgProc(window, message, wParam, lParam);
}

// r gives the control's edges in W's client pixels, converted to position and size; every control
// is a visible child with id as its control id.
HWND addControl(HWND dialog, const char* className, const char* text, DWORD style, int id, RECT r, DWORD exStyle = 0) {
  return CreateWindowEx(exStyle, className, text, style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, dialog, static_cast<UINT_PTR>(id), nullptr, nullptr);
}

// Fixed pixel layout inside the 480 by 320 window DoModal creates; the ids are the ones GetDlgItem
// uses throughout this file.
void buildControls(HWND dialog, bool open) {
  addControl(dialog, WC_STATIC, "", SS_LEFT, stc4, RECT{12, 12, 468, 32});
  addControl(dialog, WC_TREEVIEW, "", WS_TABSTOP, lst1, RECT{12, 36, 468, 240}, WS_EX_CLIENTEDGE);
  addControl(dialog, WC_STATIC, "File name:", SS_LEFT, stc3, RECT{12, 254, 102, 274});
  addControl(dialog, WC_EDIT, "", ES_AUTOHSCROLL | WS_TABSTOP, edt1, RECT{106, 250, 364, 274}, WS_EX_CLIENTEDGE);
  addControl(dialog, WC_BUTTON, open ? "Open" : "Save", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, RECT{374, 249, 468, 275});
  addControl(dialog, WC_STATIC, "Files of type:", SS_LEFT, stc2, RECT{12, 288, 102, 308});
  addControl(dialog, WC_COMBOBOX, "", CBS_DROPDOWNLIST | WS_TABSTOP, cmb1, RECT{106, 284, 364, 400});
  addControl(dialog, WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, RECT{374, 283, 468, 309});
}

// Reads pairs of NUL-ended strings that end with an empty string: "Text\0*.txt\0\0" gives one
// pair. A description with no patterns after it ends the parse.
std::vector<std::pair<std::string, std::string>> parseFilter(LPCSTR filter) {
  std::vector<std::pair<std::string, std::string>> filters;
  for (const char* p = filter; p && *p;) {
    std::string description = p;
    p += description.size() + 1;
    if (!*p) break;
    std::string patterns = p;
    p += patterns.size() + 1;
    filters.emplace_back(std::move(description), std::move(patterns));
  }
  return filters;
}

std::string currentDirectory() {
  std::error_code error;
  const fs::path path = fs::current_path(error);
  // When the current directory cannot be read, the root is used.
  return error ? std::string("/") : path.string();
}

}  // namespace

const WindowClass& fileDialogWindowClass() {
  static const WindowClass windowClass{"QlFileDialog", &fileDialogProc,
                                       [] { return std::unique_ptr<ClassState>(new FileDialogState); }, COLOR_BTNFACE};
  return windowClass;
}

}  // namespace qlafx

using namespace qlafx;

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR, LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
                         CWnd* pParentWnd)
    : CDialog(0, pParentWnd), m_bOpenFileDialog(bOpenFileDialog), m_strFileName(lpszFileName) {
  // nFilterIndex is one-based: 1 picks the first filter.
  m_ofn.Flags = dwFlags;
  m_ofn.nFilterIndex = 1;
  if (lpszFilter) {
    m_strFilter = lpszFilter;
    // '|' separators become NULs, giving the layout parseFilter reads: "Text|*.txt||" becomes
    // "Text\0*.txt\0\0".
    m_strFilter.Replace('|', '\0');
    m_ofn.lpstrFilter = m_strFilter;
  }
}

CString CFileDialog::GetPathName() const { return m_strFileName; }

// "/a/b.txt" gives "b.txt"; a name with no slash comes back whole.
CString CFileDialog::GetFileName() const {
  const int slash = m_strFileName.ReverseFind('/');
  return slash < 0 ? m_strFileName : m_strFileName.Mid(slash + 1);
}

// m_hDialog is set only while DoModal runs, so outside it the result is empty.
CString CFileDialog::GetFolderPath() const {
  const auto* state = stateOf<FileDialogState>(m_hDialog);
  return state ? CString(state->folder) : CString();
}

// The hooks do nothing by default; OnFileNameOK returning FALSE accepts the name.
void CFileDialog::OnInitDone() {}
void CFileDialog::OnFolderChange() {}
BOOL CFileDialog::OnFileNameOK() { return FALSE; }

INT_PTR CFileDialog::DoModal() {
  CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  // The owner is the top-level window of the parent, else of the main window, or null when neither
  // window is live.
  HWND ownerWindow = owner && ::IsWindow(owner->m_hWnd) ? GetAncestorTopLevel(owner->m_hWnd) : nullptr;
  // The system's own dialog: its title bar shows the title and moves it.
  HWND dialog = CreateWindowEx(WS_EX_DLGMODALFRAME, fileDialogWindowClass().name.c_str(),
                               m_ofn.lpstrTitle ? m_ofn.lpstrTitle : (m_bOpenFileDialog ? "Open" : "Save As"),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 480, 320, ownerWindow, 0, nullptr, nullptr);
  auto* state = stateOf<FileDialogState>(dialog);
  // -1 when W could not be created.
  if (!state) return -1;
  m_hDialog = dialog;
  state->dialog = this;
  state->flags = m_ofn.Flags;
  state->filters = parseFilter(m_ofn.lpstrFilter);
  // An index beyond the parsed filters keeps the first filter.
  if (m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= state->filters.size())
    state->filter = static_cast<int>(m_ofn.nFilterIndex) - 1;
  buildControls(dialog, m_bOpenFileDialog);
  HWND types = ::GetDlgItem(dialog, cmb1);
  for (const auto& filter : state->filters)
    ::SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.first.c_str()));
  ::SendMessage(types, CB_SETCURSEL, static_cast<WPARAM>(state->filter), 0);

  // The initial folder: the one given, else the initial file's, else the current one.
  std::string name = m_strFileName.str();
  std::string folder = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "";
  // "/home/u/doc.txt" with no initial folder gives folder "/home/u" and box text "doc.txt";
  // "/doc.txt" gives folder "/".
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    if (folder.empty()) folder = slash == 0 ? "/" : name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  // Relative folders are resolved against the current directory; an empty one means the current
  // directory itself.
  folder = absoluteIn(currentDirectory(), folder.empty() ? "." : folder);
  // A folder that cannot be listed falls back to the current directory.
  if (!changeFolder(dialog, *state, folder, false)) changeFolder(dialog, *state, currentDirectory(), false);
  ::SetDlgItemText(dialog, edt1, name.c_str());

  // Gives this CDialog its own window, a zero-size WC_DIALOG child of W, before OnInitDone runs.
  CreateEx(0, WC_DIALOG, "", WS_CHILD, CRect(0, 0, 0, 0), CWnd::FromHandle(dialog), 0);
  ::SetFocus(::GetDlgItem(dialog, edt1));
  OnInitDone();
  // OnInitDone may close the dialog, so the folder is reported, and the loop run, only while W
  // still exists.
  if (::IsWindow(dialog)) FileDialogAccess::FolderChange(this);

  // Centres over the owner: an owner spanning 0 to 1000 across puts the left edge at (1000 - 480)
  // / 2 = 260.
  if (ownerWindow) {
    RECT area;
    ::GetWindowRect(ownerWindow, &area);
    ::SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - 480) / 2,
                   area.top + (area.bottom - area.top - 320) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The code passed to EndDialog becomes the result; if W is already gone, IDCANCEL.
  const INT_PTR result = ::IsWindow(dialog) ? runModalLoop(dialog, ownerWindow) : IDCANCEL;
  // Destroyed here if the loop left it alive.
  if (::IsWindow(dialog)) ::DestroyWindow(dialog);
  // Cleared so GetFolderPath returns empty after the dialog is gone.
  m_hDialog = nullptr;
  return result;
}
