// The object behind HWND and the process-wide window state. Internal to the layer.
#pragma once

#include <qlafx/icon.h>
#include <qlafx/window.h>

#include "gdi_objects.h"

#include <QPointer>
#include <QRect>
#include <QRegion>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CWnd;
class QTimer;

namespace qlafx {

class WindowWidget;

// State a window class keeps per window (button state, trackbar range ...).
struct ClassState {
  virtual ~ClassState() = default;
};

struct WindowClass {
  std::string name;
  WNDPROC defaultProc;
  std::unique_ptr<ClassState> (*makeState)();
  int backgroundColour;  // system colour index, or -1 for no background erase
};

const WindowClass* findWindowClass(const char* name);

}  // namespace qlafx

struct HWND__ {
  HWND__();
  HWND__(const HWND__&) = delete;
  HWND__& operator=(const HWND__&) = delete;
  ~HWND__();

  bool isChild() const { return (style & WS_CHILD) != 0; }
  QRect clientRect() const { return QRect(0, 0, rect.width(), rect.height()); }

  const qlafx::WindowClass* windowClass = nullptr;
  std::unique_ptr<qlafx::ClassState> classState;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT_PTR id = 0;
  LONG_PTR userData = 0;
  HWND parent = nullptr;       // child windows
  HWND owner = nullptr;        // top-level windows
  std::vector<HWND> children;  // in creation order; later ones lie on top
  QRect rect;                  // relative to the parent's client area, or the screen
  HFONT font = nullptr;
  HICON bigIcon = nullptr;  // top-level windows: what WM_SETICON set
  HICON smallIcon = nullptr;

  CWnd* object = nullptr;                 // the attached class-library object
  std::unique_ptr<CWnd> temporaryObject;  // wrapper handed out for an unattached window

  QPointer<qlafx::WindowWidget> widget;
  std::unique_ptr<qlafx::Bitmap> surface;
  QRegion updateRegion;
  bool eraseBackground = false;
  std::optional<QRegion> shape;  // window region, window coordinates
  HRGN shapeHandle = nullptr;

  std::map<UINT_PTR, std::unique_ptr<QTimer>> timers;
  bool destroying = false;
  bool modalLoopRunning = false;  // dialogs: a modal loop waits for EndDialog
  bool dialogEnded = false;
  INT_PTR dialogResult = 0;
};

namespace qlafx {

// Ensures the application object exists; the layer makes one when the program has not.
void ensureApplication();
bool onUserInterfaceThread();

// The live window table, safe from any thread.
void registerWindow(HWND window);
void unregisterWindow(HWND window);
bool isLiveWindow(HWND window);
std::vector<HWND> topLevelWindows();  // bottom to top
void raiseTopLevel(HWND window);      // with the windows it owns above it

QPoint screenOrigin(HWND window);  // the client area's top-left corner on the screen
void resizeSurface(HWND window);

// Input: the target of mouse input, hit testing with window regions.
HWND hitTest(const QPoint& screenPoint, HWND receiver = nullptr);
void releaseCaptureOf(HWND window);
void forgetWindowInput(HWND window);

// Routes a message that came from input or the posted queue: the class-library
// objects from the target up to its top-level window may pre-translate it, then it is
// sent to the target.
void dispatchMessage(MSG& message);

// Paints the window when part of it is invalid: WM_PAINT through its handler.
void paintIfInvalid(HWND window);

// The manual move of a window by its caption, where the window system has none.
void startCaptionMove(HWND window);

// WM_SETICON: keeps the icon of that kind and gives the window system the window's icon;
// the icon of that kind set before.
HICON setWindowIcon(HWND window, WPARAM kind, HICON icon);

}  // namespace qlafx

namespace qlafx {

// Shows the dialog and runs its modal loop until EndDialog, with the owner (if any)
// disabled meanwhile and active again afterwards; the focus the set-up gave stays. The
// dialog's result, IDCANCEL when the dialog went. The caller destroys the dialog.
INT_PTR runModalLoop(HWND dialog, HWND owner);

// Enables or disables a window (WM_ENABLE, the capture and the focus let go) without
// making any window modal; the state before, as EnableWindow returns it.
BOOL setEnabled(HWND window, bool enable);

// The class-library object that the next window created on this thread belongs to.
void setObjectForNextWindow(CWnd* object);
// Binds a window and its object (calls the object's PreSubclassWindow), or unbinds.
void attachObject(HWND window, CWnd* object);
void detachObject(HWND window);
// Sends a message to the window's object, or to its class's default procedure.
LRESULT deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qlafx
