// Controls whose inside is a Qt widget (edit, combo box, tree view): the widget lives
// in the window's widget, follows its size and enabled state, and hands Enter, Escape
// and Tab to the dialog manager. Internal.
#pragma once

#include "window_classes.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace qlafx {

struct NativeControlState : ClassState {
  QPointer<QWidget> native;
  // The window's own picture shows over the widget (SetOwnerPaintedFace).
  bool ownerPaintedFace = false;
  QPointer<QWidget> faceOverlay;
};

// Puts the native widget into the window; the window's class state must be a
// NativeControlState.
void attachNative(HWND window, QWidget* native);
// The handling every native control shares; false when the message is the control's own.
bool handleNativeCommon(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// The selection of a one-line text field as (start, end), and setting it: a negative
// start removes it, a negative or too large end means the end of the text.
POINT selectionOf(QLineEdit* edit);
void setSelection(QLineEdit* edit, int start, int end);
// Draws the native widget's look into the context at its origin.
void paintNativeInto(QWidget* native, HDC dc);
// Lays the window's picture over its native widget (see SetOwnerPaintedFace).
void showOwnerPaintedFace(HWND window);
// Sends a control notification (WM_COMMAND with the code) to the parent.
void notifyParent(HWND window, UINT code);

}  // namespace qlafx
