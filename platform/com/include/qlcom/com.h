// Object creation by class identifier, per-thread initialisation and task memory.
//
// CoCreateInstance and CoGetClassObject look for a class first in the built-in class
// table (builtin_class.h), then in the registry, where an in-process server is named by
// the default value of HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32: the library's
// path. That library is loaded once, stays loaded for the life of the process, and its
// DllGetClassObject gives the class factory.
#pragma once

#include <qlcom/class_factory.h>
#include <qlcom/unknown.h>

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// Counted per thread: S_OK the first time on a thread, S_FALSE when already done there.
HRESULT CoInitialize(LPVOID pvReserved);
void CoUninitialize();

// Failures: REGDB_E_CLASSNOTREG for a class that is neither built in nor registered (or
// not asked for in-process), CO_E_DLLNOTFOUND when the registered library cannot be
// loaded, CO_E_ERRORINDLL when it has no DllGetClassObject, else the factory's result.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

// Memory that one side allocates and the other frees (arrays handed out by interfaces).
LPVOID CoTaskMemAlloc(SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

// The entry points of an in-process server library, exported by these names.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
using LPFNCANUNLOADNOW = HRESULT (*)();
using LPFNREGISTERSERVER = HRESULT (*)();
