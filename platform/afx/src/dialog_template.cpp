// The table of dialog templates and their base units.
#include <qlafx/dialog_template.h>

#include "gdi_objects.h"

#include <QFontMetrics>

#include <map>
#include <mutex>

namespace {

// Function-local static, so the table exists on first use whatever order files are initialised in;
// every access goes through templateMutex.
std::map<UINT, DialogTemplate>& templates() {
  static std::map<UINT, DialogTemplate> table;
  return table;
}

std::mutex& templateMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate) {
  std::lock_guard<std::mutex> lock(templateMutex());
  // Registering an id again replaces the earlier template.
  templates()[id] = std::move(dialogTemplate);
}

const DialogTemplate* FindDialogTemplate(UINT id) {
  std::lock_guard<std::mutex> lock(templateMutex());
  auto it = templates().find(id);
  return it == templates().end() ? nullptr : &it->second;
}

SIZE GetDialogBaseUnits(const DialogTemplate& dialogTemplate) {
  LOGFONT lf{};
  // Points become pixels at 96 per inch, negated so the font's character height is matched: 8
  // points gives -MulDiv(8, 96, 72) = -11.
  lf.lfHeight = -MulDiv(dialogTemplate.pointSize, 96, 72);
  lf.lfWeight = FW_NORMAL;
  std::strncpy(lf.lfFaceName, dialogTemplate.fontFace.c_str(), LF_FACESIZE - 1);
  const QFontMetrics metrics(qlafx::fontFromLogFont(lf));
  // The average width of the Latin letters, rounded up, and the character height.
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // letters / 26 is twice the average width over 52 letters, so adding 1 and halving rounds the
  // average up: a total of 338 gives 13, then (13 + 1) / 2 = 7.
  return SIZE{(letters / 26 + 1) / 2, metrics.height()};
}
