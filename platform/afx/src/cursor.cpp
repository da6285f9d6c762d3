// The cursor's shape, shown as the application's override cursor.
#include <qlafx/cursor.h>

#include "input_routing.h"
#include "window_object.h"

#include <QCursor>
#include <QGuiApplication>

#include <cstdint>

namespace {

// By the resource number that the IDC_ names carry.
struct SystemCursor {
  uintptr_t id;
  Qt::CursorShape shape;
};

// A cursor handle is the address of one of these entries; LoadCursor compares the integer value of
// the name pointer with each id.
SystemCursor kSystemCursors[] = {{32512, Qt::ArrowCursor}, {32646, Qt::SizeAllCursor}};

HCURSOR Handle(SystemCursor& cursor) { return &cursor; }
HCURSOR Arrow() { return Handle(kSystemCursors[0]); }

HCURSOR& Current() {
  static HCURSOR current = Arrow();
  return current;
}

void Show(HCURSOR cursor) {
  if (!QGuiApplication::instance()) return;
  // The arrow is the toolkit's plain cursor, so every stacked override is popped instead of an
  // arrow being set.
  if (cursor == Arrow()) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    return;
  }
  // A null handle blanks the pointer.
  const QCursor shape(cursor ? static_cast<SystemCursor*>(cursor)->shape : Qt::BlankCursor);
  // At most one override is kept: an existing one is replaced instead of a second being stacked.
  if (QGuiApplication::overrideCursor()) {
    QGuiApplication::changeOverrideCursor(shape);
  } else {
    QGuiApplication::setOverrideCursor(shape);
  }
}

}  // namespace

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (instance) return nullptr;
  for (SystemCursor& cursor : kSystemCursors) {
    if (cursor.id == reinterpret_cast<uintptr_t>(name)) return Handle(cursor);
  }
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  // Calls from any other thread change nothing and return null.
  if (!qlafx::onUserInterfaceThread()) return nullptr;
  const HCURSOR previous = Current();
  if (cursor != previous) Show(cursor);
  Current() = cursor;
  return previous;
}

HCURSOR GetCursor() { return Current(); }

void qlafx::restoreDefaultCursor() { SetCursor(Arrow()); }
