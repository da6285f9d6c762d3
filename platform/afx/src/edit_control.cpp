// The edit class: single-line (QLineEdit) and multi-line (QPlainTextEdit) text boxes.
// Changes by the user and by WM_SETTEXT of a single-line box notify the parent with
// EN_CHANGE. Return in a multi-line box makes a new line there.
#include <qlafx/common_controls.h>

#include "display_text.h"
#include "native_control.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

namespace qlafx {
namespace {

QLineEdit* lineOf(HWND window) {
  auto* state = stateOf<NativeControlState>(window);
  return state ? qobject_cast<QLineEdit*>(state->native.data()) : nullptr;
}

QPlainTextEdit* boxOf(HWND window) {
  auto* state = stateOf<NativeControlState>(window);
  return state ? qobject_cast<QPlainTextEdit*>(state->native.data()) : nullptr;
}

void create(HWND window) {
  const DWORD style = window->style;
  const QString text = displayString(window->text.c_str());
  if (style & ES_MULTILINE) {
    auto* box = new QPlainTextEdit(text);
    box->setReadOnly(style & ES_READONLY);
    QObject::connect(box, &QPlainTextEdit::textChanged, [window, box] {
      if (!isLiveWindow(window)) return;
      window->text = box->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
      notifyParent(window, EN_CHANGE);
    });
    attachNative(window, box);
    return;
  }
  auto* line = new QLineEdit(text);
  line->setReadOnly(style & ES_READONLY);
  if (style & ES_PASSWORD) line->setEchoMode(QLineEdit::Password);
  if (style & ES_NUMBER)
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
  QObject::connect(line, &QLineEdit::textEdited, [window](const QString& edited) {
    if (!isLiveWindow(window)) return;
    window->text = edited.toStdString();
    notifyParent(window, EN_CHANGE);
  });
  attachNative(window, line);
}

void typeKey(QLineEdit* line, int virtualKey) {
  switch (virtualKey) {
    case VK_DELETE:
      if (!line->isReadOnly()) line->del();
      break;
    case VK_LEFT: line->cursorBackward(false); break;
    case VK_RIGHT: line->cursorForward(false); break;
    case VK_HOME: line->home(false); break;
    case VK_END: line->end(false); break;
    default: break;
  }
}

void typeCharacter(QLineEdit* line, char character) {
  if (line->isReadOnly()) return;
  const auto code = static_cast<unsigned char>(character);
  if (code == VK_BACK) {
    line->backspace();
  } else if (code >= 0x20 && code < 0x7F) {
    // A number-only box's validator turns away what it does not take.
    line->insert(QString(QLatin1Char(character)));
  }
}

LRESULT editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (handleNativeCommon(window, message, wParam, lParam, &result)) return result;
  QLineEdit* line = lineOf(window);
  QPlainTextEdit* box = boxOf(window);
  switch (message) {
    case WM_CREATE: create(window); return 0;
    case WM_SETTEXT: {
      DefWindowProc(window, message, wParam, lParam);
      const QString text = displayString(window->text.c_str());
      if (line) {
        line->setText(text);
        notifyParent(window, EN_CHANGE);
      } else if (box) {
        const QSignalBlocker quiet(box);
        box->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
      }
      return TRUE;
    }
    case EM_GETSEL: {
      const POINT selection = line ? selectionOf(line) : POINT{0, 0};
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(selection.x);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(selection.y);
      return MAKELONG(static_cast<WORD>(selection.x), static_cast<WORD>(selection.y));
    }
    case EM_SETSEL:
      if (line) setSelection(line, static_cast<int>(static_cast<LONG>(wParam)), static_cast<int>(lParam));
      return 0;
    // Typed keys: a single-line box edits its text here, so that a window that
    // subclasses it sees each key before and after the edit.
    case WM_KEYDOWN:
      if (line) typeKey(line, static_cast<int>(wParam));
      return 0;
    case WM_CHAR:
      if (line) typeCharacter(line, static_cast<char>(wParam));
      return 0;
    // A box of several lines takes Return for a new line; a single line leaves it to the
    // dialog.
    case WM_GETDLGCODE:
      if (box && !box->isReadOnly() && wParam == static_cast<WPARAM>(VK_RETURN)) return DLGC_WANTALLKEYS;
      return DefWindowProc(window, message, wParam, lParam);
    case EM_SETREADONLY:
      if (line) line->setReadOnly(wParam != 0);
      if (box) box->setReadOnly(wParam != 0);
      return TRUE;
    case EM_LIMITTEXT:
      if (line) line->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
      return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

const WindowClass& editWindowClass() {
  static const WindowClass windowClass{
      WC_EDIT, &editProc, [] { return std::unique_ptr<ClassState>(new NativeControlState); }, COLOR_WINDOW};
  return windowClass;
}

}  // namespace qlafx
