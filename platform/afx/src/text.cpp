// Fonts and text output.
#include "device_context.h"
#include "display_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qlafx {

QFont fontFromLogFont(const LOGFONT& lf) {
  ensureApplication();
  // The face name need not be terminated within LF_FACESIZE, so its length is bounded with
  // strnlen.
  QFont font(QString::fromLatin1(lf.lfFaceName, static_cast<qsizetype>(strnlen(lf.lfFaceName, LF_FACESIZE))));
  font.setStyleStrategy(QFont::PreferDefault);
  if (lf.lfHeight < 0) {
    font.setPixelSize(static_cast<int>(-lf.lfHeight));
  } else if (lf.lfHeight > 0) {
    // A positive height is the character cell's height: scale the em to fit it.
    QFont probe = font;
    // Measure the cell at 100 px and scale: for lfHeight 16 and a 117 px cell, 16 * 100 / 117 =
    // 13.7 rounds to 14 px, with 1 px as the floor.
    probe.setPixelSize(100);
    const double cell = QFontMetrics(probe).height();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(lf.lfHeight * 100.0 / cell))));
  } else {
    // A zero height picks 12 px.
    font.setPixelSize(12);
  }
  // Zero or negative weights mean normal; the rest are clamped to 1..1000.
  const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(lf.lfItalic != 0);
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  return font;
}

// Keeps the caller's LOGFONT alongside the QFont built from it.
Font::Font(const LOGFONT& lf) : logFont(lf), font(fontFromLogFont(lf)) {}

}  // namespace qlafx

using namespace qlafx;

namespace {

QFont currentFont(HDC dc) {
  // A DC with no live font selected draws with the default GUI font.
  auto* font = liveObject<Font>(dc->font);
  return font ? font->font : defaultGuiFont()->font;
}

// Whole-pixel advances character by character, as the extents of a raster font add.
int advance(const QFontMetrics& metrics, const QString& text) {
  int width = 0;
  // For example, advances of 7 and 6 give "ab" a width of 13, which can differ from Qt's own
  // shaped width.
  for (const QChar c : text) width += metrics.horizontalAdvance(c);
  return width;
}

QColor qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

HFONT CreateFontIndirect(const LOGFONT* logFont) {
  if (!logFont) return nullptr;
  // Registered so that liveObject and SelectObject can find the handle.
  auto* font = new Font(*logFont);
  registerObject(font);
  return font;
}

int MulDiv(int number, int numerator, int denominator) {
  // A zero denominator returns -1 rather than dividing.
  if (denominator == 0) return -1;
  // The product is taken in 64 bits so that two large ints cannot overflow it.
  const long long product = static_cast<long long>(number) * numerator;
  // Rounded half away from zero.
  const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  // For example, MulDiv(5, 3, 2): 15 plus half of 2 gives 16, and 16 / 2 = 8; with -5 the sign is
  // applied afterwards, giving -8.
  const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(denominator));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, SIZE* size) {
  // Unlike TextOut and DrawText, a negative length is rejected here.
  if (!isLiveDC(dc) || !text || !size || length < 0) return FALSE;
  const QFontMetrics metrics(currentFont(dc));
  size->cx = advance(metrics, displayString(text, length));
  size->cy = metrics.height();
  return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  if (!isLiveDC(dc) || !tm) return FALSE;
  const QFont font = currentFont(dc);
  const QFontMetrics metrics(font);
  *tm = TEXTMETRIC{};
  tm->tmHeight = metrics.height();
  tm->tmAscent = metrics.ascent();
  tm->tmDescent = metrics.descent();
  // Internal leading is the line height beyond the pixel size, never below zero.
  tm->tmInternalLeading = std::max(0, metrics.height() - font.pixelSize());
  tm->tmExternalLeading = metrics.leading();
  tm->tmAveCharWidth = metrics.averageCharWidth();
  tm->tmMaxCharWidth = metrics.maxWidth();
  tm->tmWeight = font.weight();
  return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length) {
  if (!isLiveDC(dc) || !text) return FALSE;
  const QString s = displayString(text, length);
  const QFont font = currentFont(dc);
  const QFontMetrics metrics(font);
  const QPoint origin = dc->toDevice(x, y);
  // The box is in device coordinates and is both the painted area and the opaque background.
  const QRect box(origin, QSize(advance(metrics, s), metrics.height()));
  paintWithQt(dc, box, [&](QPainter& painter) {
    if (dc->bkMode == OPAQUE) painter.fillRect(box, qcolor(dc->bkColour));
    painter.setFont(font);
    painter.setPen(qcolor(dc->textColour));
    // drawText takes the baseline, so the ascent is added to make y the top of the text.
    painter.drawText(origin.x(), origin.y() + metrics.ascent(), s);
  });
  return TRUE;
}

// Lines are broken only at line breaks (no word breaking), and the vertical
// alignments apply to single-line output only.
int DrawText(HDC dc, LPCSTR text, int length, RECT* rect, UINT format) {
  if (!isLiveDC(dc) || !text || !rect) return 0;
  const QString s = displayString(text, length);
  const QFont font = currentFont(dc);
  const QFontMetrics metrics(font);
  QStringList lines;
  if (format & DT_SINGLELINE) {
    QString one = s;
    // Single-line output drops CR and LF rather than breaking.
    one.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QString());
    lines << one;
  } else {
    QString normalised = s;
    // CRLF pairs become LF before splitting, so "a\r\nb\n" gives three lines: "a", "b" and an
    // empty one.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines = normalised.split(QLatin1Char('\n'));
  }
  const int lineHeight = metrics.height();
  const int textHeight = lineHeight * static_cast<int>(lines.size());
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, advance(metrics, line));

  int top = rect->top;
  if (format & DT_SINGLELINE) {
    // For example, a rectangle from 0 to 30 with a 14 px line starts at (30 - 14) / 2 = 8.
    if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      top = rect->bottom - lineHeight;
  }
  // Only measures: left and top stay, right and bottom are set to fit the widest line and all
  // lines, and nothing is painted.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + textHeight;
    return textHeight;
  }
  const QRect clipArea = dc->toDevice(*rect);
  // With DT_NOCLIP the painting may spill over the whole drawable area instead of the rectangle.
  paintWithQt(dc, (format & DT_NOCLIP) ? dc->drawableArea().boundingRect() : clipArea, [&](QPainter& painter) {
    painter.setFont(font);
    int y = top;
    for (const QString& line : lines) {
      const int width = advance(metrics, line);
      int x = rect->left;
      if (format & DT_CENTER)
        x = rect->left + (rect->right - rect->left - width) / 2;
      else if (format & DT_RIGHT)
        x = rect->right - width;
      const QPoint origin = dc->toDevice(x, y);
      if (dc->bkMode == OPAQUE) painter.fillRect(QRect(origin, QSize(width, lineHeight)), qcolor(dc->bkColour));
      painter.setPen(qcolor(dc->textColour));
      painter.drawText(origin.x(), origin.y() + metrics.ascent(), line);
      y += lineHeight;
    }
  });
  return textHeight;
}
