// The desktop's fonts and font families, through Qt's font database, and its work area.
#include <qlafx/system_fonts.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <cstring>

#include "gdi_objects.h"

namespace qlafx {
namespace {

// Fills a LOGFONT from the font as it actually resolves. The height is negated because a negative
// height means the em size in pixels, and the zeroed struct keeps the truncated face name
// terminated.
LOGFONT logFontOf(const QFont& font) {
  LOGFONT lf{};
  const QFontInfo info(font);
  lf.lfHeight = -info.pixelSize();
  lf.lfWeight = info.weight();
  lf.lfItalic = info.italic() ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  const std::string family = info.family().toStdString();
  std::strncpy(lf.lfFaceName, family.c_str(), LF_FACESIZE - 1);
  return lf;
}

}  // namespace
}  // namespace qlafx

// The work area is handled first because there pvParam points to a RECT rather than a
// NONCLIENTMETRICS.
BOOL SystemParametersInfo(UINT uiAction, UINT, PVOID pvParam, UINT) {
  if (uiAction == SPI_GETWORKAREA) {
    qlafx::ensureApplication();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !pvParam) return FALSE;
    const QRect area = screen->availableGeometry();
    *static_cast<RECT*>(pvParam) =
        RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    return TRUE;
  }
  auto* metrics = static_cast<NONCLIENTMETRICS*>(pvParam);
  // Any other action, or a structure whose cbSize does not match, returns FALSE untouched.
  if (uiAction != SPI_GETNONCLIENTMETRICS || !metrics || metrics->cbSize != sizeof(NONCLIENTMETRICS)) return FALSE;
  qlafx::ensureApplication();
  const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  const QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  // Only the caption uses the title font; menus, status and messages all get the general font.
  metrics->lfCaptionFont = qlafx::logFontOf(title);
  metrics->lfMenuFont = qlafx::logFontOf(general);
  metrics->lfStatusFont = qlafx::logFontOf(general);
  metrics->lfMessageFont = qlafx::logFontOf(general);
  return TRUE;
}

int EnumFontFamiliesEx(HDC, LOGFONT* lpLogfont, FONTENUMPROC lpProc, LPARAM lParam, DWORD) {
  if (!lpLogfont || !lpProc) return 0;
  qlafx::ensureApplication();
  const QString wanted = QString::fromUtf8(lpLogfont->lfFaceName);
  // If no family matches, the result stays 1; a callback that returns 0 stops the walk, and that 0
  // is returned.
  int result = 1;
  for (const QString& family : QFontDatabase::families()) {
    // An empty face name enumerates every family; otherwise only the case-insensitive match is
    // reported.
    if (!wanted.isEmpty() && family.compare(wanted, Qt::CaseInsensitive) != 0) continue;
    LOGFONT lf = qlafx::logFontOf(QFont(family));
    // The face name is reset to the family being listed, since the resolved font may report a
    // different one.
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::strncpy(lf.lfFaceName, family.toStdString().c_str(), LF_FACESIZE - 1);
    const TEXTMETRIC tm{};
    result = lpProc(&lf, &tm, 0, lParam);
    if (result == 0) break;
  }
  return result;
}
