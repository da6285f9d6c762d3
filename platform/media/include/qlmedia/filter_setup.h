// Filter setup data: what the filter mapper records of a filter class (its name, its
// merit for automatic graph building, its pins and the media types of each pin), and
// the category the records are kept in.
#pragma once

#include <qlwin/types.h>

// "Any filter" where a pin names the filter it connects to.
inline constexpr CLSID CLSID_NULL = GUID_NULL;

struct AMOVIESETUP_MEDIATYPE {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;  // GUID_NULL (MEDIASUBTYPE_NULL): any subtype
};

struct AMOVIESETUP_PIN {
  LPCSTR strName;
  BOOL bRendered;  // the filter renders what the pin receives
  BOOL bOutput;
  BOOL bZero;                        // the filter may have no instance of the pin
  BOOL bMany;                        // the filter may have several instances of the pin
  const CLSID* clsConnectsToFilter;  // CLSID_NULL: any filter
  LPCSTR strConnectsToPin;
  UINT nMediaTypes;
  const AMOVIESETUP_MEDIATYPE* lpMediaType;
};

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  LPCSTR strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

// The merit of a filter that automatic graph building never picks: the program inserts
// it itself.
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

// The default category of filters registered by their servers.
inline constexpr CLSID CLSID_LegacyAmFilterCategory = {
    0x2491a3d4, 0x4512, 0x43b0, {0xa5, 0xc6, 0x4d, 0xde, 0x0f, 0xb5, 0x67, 0xe6}};
