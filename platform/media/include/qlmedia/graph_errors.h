// Result codes of the filter graph and of the capture objects around it.
#pragma once

#include <qlwin/types.h>

// AddFilter gave the filter a numbered name because its own was taken.
constexpr HRESULT VFW_S_DUPLICATE_NAME = MAKE_HRESULT_FROM_BITS(0x0004022Du);
// A filter reports that it has not finished changing state.
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = MAKE_HRESULT_FROM_BITS(0x00040237u);

constexpr HRESULT VFW_E_NOT_FOUND = MAKE_HRESULT_FROM_BITS(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = MAKE_HRESULT_FROM_BITS(0x80040217u);
constexpr HRESULT VFW_E_CANNOT_RENDER = MAKE_HRESULT_FROM_BITS(0x80040218u);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = MAKE_HRESULT_FROM_BITS(0x8004025Fu);

// Property sets (IKsPropertySet).
constexpr HRESULT E_PROP_ID_UNSUPPORTED = MAKE_HRESULT_FROM_BITS(0x80070490u);
constexpr HRESULT E_PROP_SET_UNSUPPORTED = MAKE_HRESULT_FROM_BITS(0x80070492u);
