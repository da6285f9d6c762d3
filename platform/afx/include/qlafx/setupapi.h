// The one call of the device-installation interface the system makes: releasing a
// device-class image list. The layer hands out no such lists, so a held one can only
// be one the caller set up itself; releasing it forgets it.
#pragma once

#include <qlwin/types.h>

struct IMAGELIST;
using HIMAGELIST = IMAGELIST*;

struct SP_CLASSIMAGELIST_DATA {
  DWORD cbSize;
  HIMAGELIST ImageList;
  ULONG_PTR Reserved;
};

// TRUE when the record held a list, which is then cleared; FALSE with
// ERROR_INVALID_PARAMETER for a missing or wrongly sized record or one without a list.
BOOL SetupDiDestroyClassImageList(SP_CLASSIMAGELIST_DATA* ClassImageListData);
