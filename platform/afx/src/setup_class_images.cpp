/*
 * Releases a class image list by clearing its handle, after checking the structure's size and that
 * a list is present.
 */
#include <qlafx/setupapi.h>
#include <qlwin/error.h>

BOOL SetupDiDestroyClassImageList(SP_CLASSIMAGELIST_DATA* ClassImageListData) {
  if (!ClassImageListData || ClassImageListData->cbSize != sizeof(SP_CLASSIMAGELIST_DATA) ||
      !ClassImageListData->ImageList) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ClassImageListData->ImageList = nullptr;
  return TRUE;
}
