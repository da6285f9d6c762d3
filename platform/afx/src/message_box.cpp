// Message boxes through one replaceable hook.
#include <qlafx/message_box.h>

#include <qlafx/cwinapp.h>
#include <qlafx/cwnd.h>

#include "display_text.h"
#include "modal_loop.h"
#include "modal_windows.h"
#include "window_object.h"
#include "window_widget.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QMessageBox>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

MessageBoxHook& installedHook() {
  static MessageBoxHook hook;
  return hook;
}

// The boxes open, the newest last, guarded by hookMutex.
std::vector<MessageBoxRequest*>& openBoxes() {
  static std::vector<MessageBoxRequest*> boxes;
  return boxes;
}

// The box is at least as wide as its title needs in a title bar: the text in a bold face
// and room for the window manager's icon and button beside it. The button row sets the
// least width that the box keeps through every fit to its text.
void fitTitle(QMessageBox& box) {
  QFont font = box.font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  if (auto* buttons = box.findChild<QDialogButtonBox*>())
    buttons->setMinimumWidth(metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height());
}

int showRealBox(const MessageBoxRequest& request) {
  qlafx::ensureApplication();
  // The box is the owner's window's own: the window system keeps it above the owner.
  HWND top = GetAncestorTopLevel(request.owner);
  QMessageBox box(top ? top->widget.data() : nullptr);
  // Texts may carry outside text such as paths: never read as rich text.
  box.setTextFormat(Qt::PlainText);
  box.setText(qlafx::displayString(request.text.c_str(), -1, request.codePage));
  box.setWindowTitle(qlafx::displayString(request.caption.c_str(), -1, request.codePage));
  // A title and a close button, as a box has; it is neither minimised nor maximised.
  box.setWindowFlags(Qt::Dialog | qlafx::kTitleBarFlags);
  switch (request.type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  // The answer of a box closed without a choice, as by a quit.
  int cancelled = IDOK;
  switch (request.type & 0x0F) {
    case MB_YESNO:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      cancelled = IDNO;
      break;
    case MB_OKCANCEL:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      cancelled = IDCANCEL;
      break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  // The layer's own loop rather than the box's, so that a quit ends it. The box is no
  // modal window of the toolkit's: that would keep the window manager's close from the
  // windows beneath it; its owner takes no input meanwhile instead.
  fitTitle(box);
  box.setWindowModality(Qt::NonModal);
  bool answered = false;
  QObject::connect(&box, &QDialog::finished, [&answered] { answered = true; });
  box.show();
  bool ended = false;
  {
    const qlafx::ModalWindow modal(&box);
    ended = qlafx::runLoop(nullptr, request.text, [&] { return answered || request.ended != 0; });
  }
  if (!ended) return cancelled;
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return cancelled;
  }
}

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(hookMutex());
  return std::exchange(installedHook(), std::move(hook));
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type, UINT codePage) {
  MessageBoxRequest request{owner, text ? text : "", caption ? caption : "Error", type, codePage, 0};
  MessageBoxHook hook;
  // The box is open, and can be ended by the program, until it returns.
  struct OpenBox {
    MessageBoxRequest& request;
    ~OpenBox() {
      std::lock_guard<std::mutex> lock(hookMutex());
      openBoxes().erase(std::find(openBoxes().begin(), openBoxes().end(), &request));
    }
  } registered{request};
  {
    std::lock_guard<std::mutex> lock(hookMutex());
    hook = installedHook();
    openBoxes().push_back(&request);
  }
  // The owner takes no input while its box is up.
  const bool disable = owner && IsWindowEnabled(owner);
  if (disable) qlafx::setEnabled(owner, false);
  int result = hook ? hook(request) : showRealBox(request);
  {
    std::lock_guard<std::mutex> lock(hookMutex());
    if (request.ended) result = request.ended;
  }
  if (disable && IsWindow(owner)) qlafx::setEnabled(owner, true);
  // The activation goes back to the owner (or to the window it waits on), not to the
  // window the window system picks when the box goes.
  if (!hook && IsWindow(owner)) SetActiveWindow(GetAncestorTopLevel(owner));
  return result;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT codePage) {
  // The program's box belongs to its main window, once it has one.
  CWnd* const main = AfxGetMainWnd();
  return MessageBox(main ? main->GetSafeHwnd() : nullptr, text, AfxGetAppName(), type, codePage);
}

BOOL EndMessageBox(LPCSTR text, int result) {
  std::lock_guard<std::mutex> lock(hookMutex());
  std::vector<MessageBoxRequest*>& boxes = openBoxes();
  const auto box = std::find_if(boxes.rbegin(), boxes.rend(), [text](const MessageBoxRequest* candidate) {
    return !candidate->ended && candidate->text == text;
  });
  if (box == boxes.rend()) return FALSE;
  (*box)->ended = result;
  return TRUE;
}
