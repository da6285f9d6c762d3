// Registered in-process servers: the class factory of a class named under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32.
#pragma once

#include "qlcom/class_factory.h"

// REGDB_E_CLASSNOTREG, CO_E_DLLNOTFOUND, CO_E_ERRORINDLL or the server's own result.
HRESULT GetInprocServerClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
