// Icons loaded from icon files, and a window's icons handed to the window system.
#include <qlafx/icon.h>

#include "window_object.h"
#include "window_widget.h"

#include <QIcon>

#include <set>
#include <utility>

struct HICON__ {
  QIcon picture;
};

namespace qlafx {
namespace {

// The icons not yet destroyed; handles are checked against it before use.
std::set<HICON>& liveIcons() {
  static std::set<HICON> icons;
  return icons;
}

bool isLiveIcon(HICON icon) { return icon && liveIcons().count(icon) != 0; }

}  // namespace

HICON setWindowIcon(HWND window, WPARAM kind, HICON icon) {
  HICON& slot = kind == ICON_BIG ? window->bigIcon : window->smallIcon;
  const HICON previous = std::exchange(slot, icon);
  // The window system keeps one icon in every size it has: the big icon, else the small.
  const HICON shown = isLiveIcon(window->bigIcon) ? window->bigIcon : window->smallIcon;
  if (window->widget && !window->isChild()) window->widget->setWindowIcon(isLiveIcon(shown) ? shown->picture : QIcon());
  return previous;
}

}  // namespace qlafx

using namespace qlafx;

HANDLE LoadImage(HINSTANCE, LPCSTR name, UINT type, int, int, UINT flags) {
  if (type != IMAGE_ICON || !(flags & LR_LOADFROMFILE) || !name || !onUserInterfaceThread()) return nullptr;
  // An icon file yields every picture it holds.
  QIcon picture(QString::fromLocal8Bit(name));
  if (picture.availableSizes().isEmpty()) return nullptr;
  auto* icon = new HICON__{std::move(picture)};
  liveIcons().insert(icon);
  return icon;
}

BOOL DestroyIcon(HICON icon) {
  if (!isLiveIcon(icon)) return FALSE;
  liveIcons().erase(icon);
  delete icon;
  return TRUE;
}
