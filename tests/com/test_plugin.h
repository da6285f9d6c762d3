// The class and interface of the test server library.
#pragma once

#include <qlcom/unknown.h>

inline constexpr CLSID CLSID_PluginObject = {0x7E57C0DE, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr IID IID_IPluginObject = {0x7E57C0DE, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

struct IPluginObject : public IUnknown {
  STDMETHOD_(int, Answer)() PURE;
};
