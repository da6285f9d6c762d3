// Base types, result codes and small macros of the Windows API, as the system's code
// uses them. Sizes follow the Windows data model: LONG and DWORD are 32 bits on every
// target, pointers and WPARAM/LPARAM are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using UINT = unsigned int;
using INT = int;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using TCHAR = char;
using WCHAR = char16_t;
using FLOAT = float;
using SIZE_T = std::size_t;

using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;

using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;

using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using COLORREF = DWORD;

using HRESULT = LONG;

#ifndef TRUE
// Each is defined only when no header read earlier already defines it, so an earlier definition
// stays in force.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A path buffer length in characters, the terminating zero included.
#define MAX_PATH 260
// All 32 bits are set; as a timeout it means waiting without limit, as WaitForSingleObject in
// qlwin/synch.h takes it.
#define INFINITE 0xFFFFFFFFu
// This is -1 widened to pointer size, so every bit is set; it is not NULL, so a NULL check does
// not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// These text macros leave the literal as it is: TCHAR is char, so strings stay narrow.
#define _T(x) x
#define TEXT(x) x

// The first argument is the low byte: MAKEWORD(0x34, 0x12) is 0x1234. MAKELONG joins two words the
// same way.
constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (WORD(high) << 8)); }
constexpr DWORD MAKELONG(WORD low, WORD high) { return DWORD(low) | (DWORD(high) << 16); }
// These take DWORD_PTR so that a pointer-sized WPARAM or LPARAM passes without a cast; bits above
// 31 are dropped. For example, HIWORD(0x12345678) is 0x1234.
constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(DWORD_PTR v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(DWORD_PTR v) { return static_cast<BYTE>((v >> 8) & 0xFF); }

// Red sits in the low byte: RGB(0x11, 0x22, 0x33) is 0x00332211, and GetRValue reads 0x11 back out
// of it.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return DWORD(r) | (DWORD(g) << 8) | (DWORD(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Result codes.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
// Only the sign decides, so S_FALSE (1) is a success, just as S_OK is.
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// The 32 bits are taken as a signed value, so a code with the top bit set, as every E_ and CO_E
// code below has, comes out negative and counts as FAILED.
constexpr HRESULT MAKE_HRESULT_FROM_BITS(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

constexpr HRESULT S_OK = 0;
// S_FALSE is a success that still differs from S_OK; compare with S_OK when that difference
// matters.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MAKE_HRESULT_FROM_BITS(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MAKE_HRESULT_FROM_BITS(0x80004002u);
constexpr HRESULT E_POINTER = MAKE_HRESULT_FROM_BITS(0x80004003u);
constexpr HRESULT E_ABORT = MAKE_HRESULT_FROM_BITS(0x80004004u);
constexpr HRESULT E_FAIL = MAKE_HRESULT_FROM_BITS(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MAKE_HRESULT_FROM_BITS(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MAKE_HRESULT_FROM_BITS(0x80070005u);
constexpr HRESULT E_HANDLE = MAKE_HRESULT_FROM_BITS(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MAKE_HRESULT_FROM_BITS(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MAKE_HRESULT_FROM_BITS(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MAKE_HRESULT_FROM_BITS(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MAKE_HRESULT_FROM_BITS(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MAKE_HRESULT_FROM_BITS(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = MAKE_HRESULT_FROM_BITS(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = MAKE_HRESULT_FROM_BITS(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MAKE_HRESULT_FROM_BITS(0x800401F9u);
constexpr HRESULT SELFREG_E_CLASS = MAKE_HRESULT_FROM_BITS(0x80040201u);

// A 128-bit identifier; printed and parsed in the {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} form.
struct GUID {
  // The fields take 4 + 2 + 2 + 8 bytes, each at its natural alignment, so the record has no
  // padding.
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
// IsEqualGUID compares raw bytes, which is only sound while the record has no padding; this check
// stops the build if it ever gets some.
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

using IID = GUID;
using LPGUID = GUID*;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPCLSID = CLSID*;

// Two GUIDs are equal only when all 16 bytes match.
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
// These let GUIDs be compared with == and !=; IID and CLSID are the same type, so the operators
// serve them too.
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

// Every field is zero.
constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPPOINT = POINT*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
