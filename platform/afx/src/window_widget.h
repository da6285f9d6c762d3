// The widget that shows a window's off-screen image and hands its input to the
// layer's routing. Internal.
#pragma once

#include <qlafx/window.h>

#include <QRect>
#include <QWidget>

class QPainter;

namespace qlafx {

// The window system's title bar with a close button alone, as a dialog or a box has: the
// flags beside the window's type.
constexpr Qt::WindowFlags kTitleBarFlags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Draws the part of the window's off-screen image inside area at the painter's origin.
void drawSurface(HWND window, QPainter& painter, const QRect& area);

class WindowWidget : public QWidget {
 public:
  WindowWidget(HWND window, QWidget* parent);

  // Cleared when the window is destroyed before the widget goes.
  HWND window;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace qlafx
