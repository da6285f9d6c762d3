// The tree view class over QTreeWidget. Items are HTREEITEM handles; selection and
// expansion changes notify the parent with WM_NOTIFY. WM_PAINT with a context in
// wParam draws the tree into that context.
#include <qlafx/common_controls.h>

#include "device_context.h"
#include "display_text.h"
#include "native_control.h"

#include <QTreeWidget>

#include <cstring>

namespace qlafx {
namespace {

// Returns null when the window has no NativeControlState or its native widget is not a
// QTreeWidget, so every message before WM_CREATE falls through to DefWindowProc in treeProc.
QTreeWidget* treeOf(HWND window) {
  auto* state = stateOf<NativeControlState>(window);
  return state ? qobject_cast<QTreeWidget*>(state->native.data()) : nullptr;
}

// A handle is the item's own address, so it is usable only while that QTreeWidgetItem exists, and
// a null item gives a null handle.
HTREEITEM handleOf(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }
QTreeWidgetItem* itemOf(HTREEITEM handle) { return reinterpret_cast<QTreeWidgetItem*>(handle); }

// hItem is set even for a null item, so a notification with no previous item carries a null
// itemOld. Text comes from column 0 and is cut to cchTextMax - 1 bytes plus a terminator:
// "Documents" with cchTextMax 5 becomes "Docu". lParam is read back from the Qt::UserRole data
// that insert stored.
void fill(TVITEM* info, QTreeWidgetItem* item) {
  info->hItem = handleOf(item);
  if (!item) return;
  if ((info->mask & TVIF_TEXT) && info->pszText && info->cchTextMax > 0) {
    const std::string text = item->text(0).toStdString();
    const size_t count = std::min<size_t>(text.size(), static_cast<size_t>(info->cchTextMax - 1));
    std::memcpy(info->pszText, text.data(), count);
    info->pszText[count] = '\0';
  }
  if (info->mask & TVIF_PARAM) info->lParam = item->data(0, Qt::UserRole).value<qlonglong>();
}

// The NMTREEVIEW lives on this stack frame and is sent synchronously, so the parent may read it
// only during its WM_NOTIFY handling. A window without a parent sends nothing.
void notify(HWND window, UINT code, QTreeWidgetItem* item, QTreeWidgetItem* old) {
  if (!window->parent) return;
  NMTREEVIEW info{};
  info.hdr = NMHDR{window, window->id, code};
  info.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
  fill(&info.itemNew, item);
  info.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
  fill(&info.itemOld, old);
  SendMessage(window->parent, WM_NOTIFY, window->id, reinterpret_cast<LPARAM>(&info));
}

// Runs on WM_CREATE. Each signal slot holds only the raw window pointer and checks isLiveWindow
// before using it.
void create(HWND window) {
  auto* tree = new QTreeWidget;
  tree->setHeaderHidden(true);
  // A tree view has a border only when its style asks for one.
  tree->setFrameShape((window->style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
  // The tree's background is the system's window colour, whatever the style would take.
  QPalette palette = tree->palette();
  const COLORREF background = GetSysColor(COLOR_WINDOW);
  palette.setColor(QPalette::Base, QColor(GetRValue(background), GetGValue(background), GetBValue(background)));
  tree->setPalette(palette);
  // Without TVS_LINESATROOT, top-level items get no expand decoration.
  tree->setRootIsDecorated(window->style & TVS_LINESATROOT);
  QObject::connect(tree, &QTreeWidget::currentItemChanged, [window](QTreeWidgetItem* now, QTreeWidgetItem* before) {
    if (isLiveWindow(window)) notify(window, TVN_SELCHANGED, now, before);
  });
  // A double-click sends a bare NMHDR with no item, so the parent has to ask for the selection
  // with TVGN_CARET.
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, [window](QTreeWidgetItem*, int) {
    if (!isLiveWindow(window) || !window->parent) return;
    NMHDR header{window, window->id, NM_DBLCLK};
    SendMessage(window->parent, WM_NOTIFY, window->id, reinterpret_cast<LPARAM>(&header));
  });
  // Both expanding and collapsing report TVN_ITEMEXPANDING, and only after Qt has changed the
  // state, so the parent must read the item's state itself.
  QObject::connect(tree, &QTreeWidget::itemExpanded, [window](QTreeWidgetItem* item) {
    if (isLiveWindow(window)) notify(window, TVN_ITEMEXPANDING, item, nullptr);
  });
  QObject::connect(tree, &QTreeWidget::itemCollapsed, [window](QTreeWidgetItem* item) {
    if (isLiveWindow(window)) notify(window, TVN_ITEMEXPANDING, item, nullptr);
  });
  attachNative(window, tree);
}

// Counts descendants but not the item itself. For example, a root with two children, one of which
// has three children, gives 2 + 3 = 5.
int countAll(QTreeWidgetItem* item) {
  int count = 0;
  for (int i = 0; i < item->childCount(); ++i) count += 1 + countAll(item->child(i));
  return count;
}

// A null or TVI_ROOT parent means top level. Any hInsertAfter other than TVI_FIRST or an item
// handle appends. If the item handle is not a child of this parent, indexOfChild gives -1, so the
// new item goes first.
HTREEITEM insert(QTreeWidget* tree, const TVINSERTSTRUCT* request) {
  if (!request) return nullptr;
  QTreeWidgetItem* parent =
      request->hParent && request->hParent != TVI_ROOT ? itemOf(request->hParent) : tree->invisibleRootItem();
  auto* item = new QTreeWidgetItem;
  if (request->item.mask & TVIF_TEXT) item->setText(0, displayString(request->item.pszText));
  if (request->item.mask & TVIF_PARAM)
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(request->item.lParam));
  if (request->hInsertAfter == TVI_FIRST) {
    parent->insertChild(0, item);
  } else if (request->hInsertAfter && request->hInsertAfter != TVI_LAST && request->hInsertAfter != TVI_ROOT) {
    parent->insertChild(parent->indexOfChild(itemOf(request->hInsertAfter)) + 1, item);
  } else {
    parent->addChild(item);
  }
  return handleOf(item);
}

// handleNativeCommon gets the first chance at every message. Messages not handled here go to
// DefWindowProc.
LRESULT treeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (handleNativeCommon(window, message, wParam, lParam, &result)) return result;
  if (message == WM_CREATE) {
    create(window);
    return 0;
  }
  QTreeWidget* tree = treeOf(window);
  if (!tree) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case TVM_INSERTITEM:
      return reinterpret_cast<LRESULT>(insert(tree, reinterpret_cast<const TVINSERTSTRUCT*>(lParam)));
    // A null handle or TVI_ROOT empties the whole tree. Deleting an item also removes its whole
    // subtree.
    case TVM_DELETEITEM: {
      auto handle = reinterpret_cast<HTREEITEM>(lParam);
      if (!handle || handle == TVI_ROOT)
        tree->clear();
      else
        delete itemOf(handle);
      return TRUE;
    }
    case TVM_EXPAND: {
      QTreeWidgetItem* item = itemOf(reinterpret_cast<HTREEITEM>(lParam));
      if (!item) return FALSE;
      // Only the TVE_EXPAND bit is tested; any wParam without it collapses the item.
      item->setExpanded((wParam & TVE_EXPAND) != 0);
      return TRUE;
    }
    case TVM_GETCOUNT: return countAll(tree->invisibleRootItem());
    case TVM_GETNEXTITEM: {
      QTreeWidgetItem* item = itemOf(reinterpret_cast<HTREEITEM>(lParam));
      switch (wParam) {
        // Gives null on an empty tree.
        case TVGN_ROOT: return reinterpret_cast<LRESULT>(handleOf(tree->topLevelItem(0)));
        case TVGN_CHILD: return item && item->childCount() ? reinterpret_cast<LRESULT>(handleOf(item->child(0))) : 0;
        case TVGN_CARET: return reinterpret_cast<LRESULT>(handleOf(tree->currentItem()));
        case TVGN_NEXT: {
          if (!item) return 0;
          QTreeWidgetItem* parent = item->parent() ? item->parent() : tree->invisibleRootItem();
          // Past the last sibling, child() gives null, so the result is 0. With three siblings,
          // asking after the third asks for index 3 and gets 0.
          return reinterpret_cast<LRESULT>(handleOf(parent->child(parent->indexOfChild(item) + 1)));
        }
        default: return 0;
      }
    }
    // A null handle clears the current item. This emits currentItemChanged and so sends
    // TVN_SELCHANGED to the parent.
    case TVM_SELECTITEM: tree->setCurrentItem(itemOf(reinterpret_cast<HTREEITEM>(lParam))); return TRUE;
    case TVM_GETITEM: {
      auto* info = reinterpret_cast<TVITEM*>(lParam);
      if (!info || !info->hItem) return FALSE;
      fill(info, itemOf(info->hItem));
      return TRUE;
    }
    case TVM_SETTEXTCOLOR: {
      QPalette palette = tree->palette();
      // The alpha byte is masked off before conversion, and the previous colour is returned.
      const COLORREF old = colourFromPixel(palette.color(QPalette::Text).rgb() & 0x00FFFFFF);
      const COLORREF c = static_cast<COLORREF>(lParam);
      palette.setColor(QPalette::Text, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
      tree->setPalette(palette);
      return static_cast<LRESULT>(old);
    }
    case TVM_GETTEXTCOLOR:
      return static_cast<LRESULT>(colourFromPixel(tree->palette().color(QPalette::Text).rgb() & 0x00FFFFFF));
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

// The function-local static gives one class object with a stable address, which findWindowClass
// returns. Each window gets its own NativeControlState, and the background is COLOR_WINDOW.
const WindowClass& treeViewWindowClass() {
  static const WindowClass windowClass{
      WC_TREEVIEW, &treeProc, [] { return std::unique_ptr<ClassState>(new NativeControlState); }, COLOR_WINDOW};
  return windowClass;
}

}  // namespace qlafx
