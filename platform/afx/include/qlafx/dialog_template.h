// Dialog templates described in code: sizes and positions in dialog units, which
// the template's font turns into pixels.
#pragma once

#include <qlafx/messages.h>

#include <string>
#include <vector>

struct DialogItemTemplate {
  std::string className;  // "Button", "Static", "Edit", "ComboBox", "msctls_trackbar32" ...
  std::string text;
  UINT id;
  short x, y, cx, cy;
  DWORD style;  // WS_CHILD and WS_VISIBLE are added
  DWORD exStyle = 0;
};

struct DialogTemplate {
  DWORD style = WS_POPUP | DS_SETFONT;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::string title;
  std::string fontFace = "MS Shell Dlg";
  WORD pointSize = 8;
  std::vector<DialogItemTemplate> items;
};

// Templates are found by identifier, as resources are.
void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate);
const DialogTemplate* FindDialogTemplate(UINT id);

// Pixels of one horizontal and one vertical base unit of the template's font: a
// horizontal dialog unit is a quarter of the first, a vertical one an eighth of the
// second.
SIZE GetDialogBaseUnits(const DialogTemplate& dialogTemplate);
