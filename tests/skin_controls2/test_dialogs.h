// The plain popup template the tests make their dialogs from.
#pragma once

#include <qlafx/dialog_template.h>

inline void RegisterPopupTemplate(UINT id) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  RegisterDialogTemplate(id, t);
}
