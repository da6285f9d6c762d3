// Message boxes through one replaceable hook.
#include <qlafx/message_box.h>

#include <qlafx/cwnd.h>

#include "display_text.h"
#include "modal_loop.h"
#include "window_object.h"
#include "window_widget.h"

#include <QMessageBox>

#include <mutex>

namespace {

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

MessageBoxHook& installedHook() {
  static MessageBoxHook hook;
  return hook;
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
  box.setWindowModality(Qt::NonModal);
  bool answered = false;
  QObject::connect(&box, &QDialog::finished, [&answered] { answered = true; });
  box.show();
  if (!qlafx::runLoop(nullptr, request.text, [&answered] { return answered; })) return cancelled;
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
  const MessageBoxRequest request{owner, text ? text : "", caption ? caption : "Error", type, codePage};
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex());
    hook = installedHook();
  }
  // The owner takes no input while its box is up.
  const bool disable = owner && IsWindowEnabled(owner);
  if (disable) EnableWindow(owner, FALSE);
  const int result = hook ? hook(request) : showRealBox(request);
  if (disable && IsWindow(owner)) EnableWindow(owner, TRUE);
  return result;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT codePage) {
  // The program's box belongs to its main window, once it has one.
  CWnd* const main = AfxGetMainWnd();
  return MessageBox(main ? main->GetSafeHwnd() : nullptr, text, "quorbel-live", type, codePage);
}
