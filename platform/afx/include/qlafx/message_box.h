// Message boxes. Every box goes through one hook that tests replace; without a hook
// a real box is shown. Texts keep their bytes; codePage names the code page they are
// written in (0: the platform's own, UTF-8) and is used only to display them.
#pragma once

#include <qlafx/window.h>

#include <functional>
#include <string>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

struct MessageBoxRequest {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
  UINT codePage;
  // The answer the program gave the box in ending it (EndMessageBox); 0 until then.
  int ended;
};

using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;

// Installs the hook (an empty one restores the real box) and returns the one before.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
// The owner (if any) takes no input while its box is up. A real box runs a modal loop
// that a request to quit ends (see message_loop.h).
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type, UINT codePage = 0);
// A box of the program's main window (AfxGetMainWnd), or of none before there is one.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT codePage = 0);
// Ends the newest open box that shows text, real or hooked, as if answered with result
// (not 0): its MessageBox returns result. FALSE when no such box is open.
BOOL EndMessageBox(LPCSTR text, int result);
