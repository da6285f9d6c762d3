// The combo box class over QComboBox: a drop-down list, or with CBS_DROPDOWN an edit
// field. The height given at creation is that of the dropped list; the window itself
// is one line high. A pick by the user notifies CBN_SELCHANGE; selecting by message
// does not. Gaining and losing the focus notify CBN_SETFOCUS and CBN_KILLFOCUS.
#include <qlafx/common_controls.h>

#include "display_text.h"
#include "native_control.h"

#include <QComboBox>
#include <QLineEdit>

#include <cstring>

namespace qlafx {
namespace {

// Null when the window has no native control state or its widget is not a QComboBox.
QComboBox* comboOf(HWND window) {
  auto* state = stateOf<NativeControlState>(window);
  return state ? qobject_cast<QComboBox*>(state->native.data()) : nullptr;
}

// The index is read as an int, so -1 passed as a WPARAM is rejected, as is any index at or past
// the count.
bool validIndex(QComboBox* combo, WPARAM index) {
  return static_cast<int>(index) >= 0 && static_cast<int>(index) < combo->count();
}

// The low two style bits decide whether there is an edit field. Each signal handler checks
// isLiveWindow before using the window. After the widget is attached, a window taller than one
// line is shrunk to the widget's hinted height, keeping its position and width.
void create(HWND window) {
  auto* combo = new QComboBox;
  const bool editable = (window->style & 0x3) == CBS_DROPDOWN;
  combo->setEditable(editable);
  QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), [window](int) {
    if (isLiveWindow(window)) notifyParent(window, CBN_SELCHANGE);
  });
  if (editable)
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, [window](const QString& text) {
      if (!isLiveWindow(window)) return;
      // The text is stored before notifying, so a parent that reads the window text while handling
      // the notification sees the new value.
      window->text = text.toStdString();
      notifyParent(window, CBN_EDITUPDATE);
      notifyParent(window, CBN_EDITCHANGE);
    });
  attachNative(window, combo);
  const int lineHeight = combo->sizeHint().height();
  if (window->rect.height() > lineHeight)
    SetWindowPos(window, nullptr, 0, 0, window->rect.width(), lineHeight, SWP_NOMOVE | SWP_NOZORDER);
}

// The first item from after start on, round to the beginning, whose text matches.
int findItem(QComboBox* combo, WPARAM start, LPARAM text, bool wholeText) {
  if (!text) return static_cast<int>(CB_ERR);
  const QString wanted = displayString(reinterpret_cast<const char*>(text));
  const int count = combo->count();
  // The start is read as signed. With count 5 and start 3, items 4, 0, 1, 2 and 3 are tried in
  // that order. A start of -1 begins at item 0, and an empty list returns CB_ERR at once.
  const int first = static_cast<int>(static_cast<LONG>(start)) + 1;
  for (int n = 0; n < count; ++n) {
    const int i = ((first < 0 ? 0 : first) + n) % count;
    const QString item = combo->itemText(i);
    if (wholeText ? item.compare(wanted, Qt::CaseInsensitive) == 0 : item.startsWith(wanted, Qt::CaseInsensitive))
      return i;
  }
  return static_cast<int>(CB_ERR);
}

LRESULT comboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (handleNativeCommon(window, message, wParam, lParam, &result)) {
    // The parent hears of the focus as the combo box's own notification.
    if (message == WM_SETFOCUS) notifyParent(window, CBN_SETFOCUS);
    return result;
  }
  // The parent is told first, then default handling runs.
  if (message == WM_KILLFOCUS) {
    notifyParent(window, CBN_KILLFOCUS);
    return DefWindowProc(window, message, wParam, lParam);
  }
  // The widget is built here, so before WM_CREATE comboOf finds nothing and messages fall to
  // DefWindowProc.
  if (message == WM_CREATE) {
    create(window);
    return 0;
  }
  QComboBox* combo = comboOf(window);
  if (!combo) return DefWindowProc(window, message, wParam, lParam);
  // Blocks the combo's signals while a message is handled, so changes made by message raise no
  // notifications.
  const QSignalBlocker quiet(combo);
  switch (message) {
    // Returns the index of the new last item.
    case CB_ADDSTRING: combo->addItem(displayString(reinterpret_cast<const char*>(lParam))); return combo->count() - 1;
    case CB_INSERTSTRING: {
      // A negative index appends. An index equal to the count also appends, and one above the
      // count fails.
      const int at = static_cast<int>(static_cast<LONG>(wParam)) < 0 ? combo->count() : static_cast<int>(wParam);
      if (at > combo->count()) return CB_ERR;
      combo->insertItem(at, displayString(reinterpret_cast<const char*>(lParam)));
      return at;
    }
    case CB_DELETESTRING:
      if (!validIndex(combo, wParam)) return CB_ERR;
      combo->removeItem(static_cast<int>(wParam));
      // Returns the number of items left.
      return combo->count();
    case CB_RESETCONTENT: combo->clear(); return 0;
    case CB_GETCOUNT: return combo->count();
    case CB_GETCURSEL: return combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex();
    case CB_SETCURSEL:
      // An invalid index, including -1, clears the selection and also returns CB_ERR.
      if (!validIndex(combo, wParam)) {
        combo->setCurrentIndex(-1);
        return CB_ERR;
      }
      combo->setCurrentIndex(static_cast<int>(wParam));
      return static_cast<LRESULT>(wParam);
    case CB_GETLBTEXTLEN:
      // The length is the byte count of the UTF-8 form, the same text CB_GETLBTEXT copies, so a
      // buffer of that length plus one fits.
      return validIndex(combo, wParam)
                 ? static_cast<LRESULT>(combo->itemText(static_cast<int>(wParam)).toStdString().size())
                 : CB_ERR;
    case CB_GETLBTEXT: {
      if (!validIndex(combo, wParam) || !lParam) return CB_ERR;
      // The caller's buffer holds CB_GETLBTEXTLEN + 1 characters.
      const std::string text = combo->itemText(static_cast<int>(wParam)).toStdString();
      // Copies the terminator too.
      std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case CB_FINDSTRINGEXACT: return findItem(combo, wParam, lParam, true);
    case CB_SELECTSTRING: {
      const int found = findItem(combo, wParam, lParam, false);
      // Selects the first item whose text starts with the given text; on failure the selection is
      // left as it was.
      if (found >= 0) combo->setCurrentIndex(found);
      return found;
    }
    case CB_GETEDITSEL: {
      const POINT selection = combo->lineEdit() ? selectionOf(combo->lineEdit()) : POINT{0, 0};
      // The start goes in the low word and the end in the high word; without an edit field both
      // are 0.
      return MAKELONG(static_cast<WORD>(selection.x), static_cast<WORD>(selection.y));
    }
    case CB_SETEDITSEL:
      if (!combo->lineEdit()) return CB_ERR;
      // The words are read as signed, so -1 stays -1.
      setSelection(combo->lineEdit(), static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      return TRUE;
    case WM_SETTEXT:
      // DefWindowProc stores the text in window->text; only an editable combo shows it, and a
      // drop-down list's selection is unchanged.
      DefWindowProc(window, message, wParam, lParam);
      if (combo->isEditable()) combo->setEditText(displayString(window->text.c_str()));
      return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      // The stored text is refreshed from the combo before default handling reads it.
      window->text = combo->currentText().toStdString();
      return DefWindowProc(window, message, wParam, lParam);
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

// The class is built once. Each window gets its own new NativeControlState.
const WindowClass& comboBoxWindowClass() {
  static const WindowClass windowClass{
      WC_COMBOBOX, &comboProc, [] { return std::unique_ptr<ClassState>(new NativeControlState); }, COLOR_WINDOW};
  return windowClass;
}

}  // namespace qlafx
