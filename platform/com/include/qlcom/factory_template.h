// Factory templates: the table of the classes that an in-process server library makes,
// and the server's side of its entry points over that table.
//
// A server library lists its classes in an array of CFactoryTemplate, keeps one
// CServerModule over it, and exports the entry points by name with C linkage:
//
//   const CFactoryTemplate g_Templates[] = {
//       {"My Filter", &CLSID_MyFilter, CMyFilter::CreateInstance, &sudMyFilter}};
//   CServerModule g_Server(g_Templates, 1);
//   STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
//     return g_Server.GetClassObject(rclsid, riid, ppv);
//   }
//   STDAPI DllCanUnloadNow() { return g_Server.CanUnloadNow(); }
//
// Registration over the same table: RegisterServerTemplates (qlmedia/filter_mapper.h).
#pragma once

#include <qlcom/class_factory.h>
#include <qlcom/com_unknown.h>

#include <atomic>

// What the filter mapper records of a filter class (qlmedia/filter_setup.h).
struct AMOVIESETUP_FILTER;

// Makes a new object, with pUnkOuter as the inner object of that aggregate. Returns NULL
// with E_OUTOFMEMORY in *phr when the object cannot be made; an object returned with a
// failure in *phr is deleted by the caller.
using LPFNNewCOMObject = CComUnknown* (*)(LPUNKNOWN pUnkOuter, HRESULT* phr);

struct CFactoryTemplate {
  LPCSTR m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  // NULL for a class that is not a filter.
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
};

// One in-process server: its table of classes and what keeps it in use, the live
// objects its factories made (the factories themselves included) and the locks taken
// with IClassFactory::LockServer.
class CServerModule {
 public:
  constexpr CServerModule(const CFactoryTemplate* pTemplates, int cTemplates)
      : m_pTemplates(pTemplates), m_cTemplates(cTemplates) {}
  CServerModule(const CServerModule&) = delete;
  CServerModule& operator=(const CServerModule&) = delete;

  // A class factory of a class in the table; CLASS_E_CLASSNOTAVAILABLE for any other.
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
  // S_OK when no object that the server made is alive and no lock is held, else S_FALSE.
  HRESULT CanUnloadNow() const;

  const CFactoryTemplate* Templates() const { return m_pTemplates; }
  int TemplateCount() const { return m_cTemplates; }
  // The library (or program) that holds this module; NULL when it cannot be found.
  HMODULE GetModule() const;

 private:
  friend class CTemplateClassFactory;

  const CFactoryTemplate* const m_pTemplates;
  const int m_cTemplates;
  std::atomic<LONG> m_cObjects{0};
  std::atomic<LONG> m_cLocks{0};
};
