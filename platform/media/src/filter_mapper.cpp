/*
 * Registers and removes filter descriptions under HKEY_CLASSES_ROOT. Each filter gets a key below
 * the category's Instance key, with a Pins\<name> subkey per pin and a Types\<index> subkey per
 * media type. RegisterFilterSetup writes one filter's tree and deletes it again if any value fails
 * to write. UnregisterFilterSetup deletes the tree from the deepest key up.
 * RegisterServerTemplates walks the server module's factory templates, registering each as an
 * in-process server and, where it has a filter setup, as a filter; a failed registration is undone
 * by unregistering every template.
 */
#include "qlmedia/filter_mapper.h"

#include <qlcom/server_registration.h>
#include <qlwin/library.h>

#include <string>

namespace {

std::string FilterKeyPath(REFCLSID category, REFCLSID clsidFilter) {
  return ClassKeyPath(category) + "\\Instance\\" + GuidString(clsidFilter);
}

std::string PinKeyPath(const std::string& filterKey, const AMOVIESETUP_PIN& pin) {
  return filterKey + "\\Pins\\" + pin.strName;
}

std::string TypeKeyPath(const std::string& pinKey, UINT nType) { return pinKey + "\\Types\\" + std::to_string(nType); }

bool WritePin(const std::string& filterKey, const AMOVIESETUP_PIN& pin) {
  const std::string pinKey = PinKeyPath(filterKey, pin);
  CRegistrationKey key(HKEY_CLASSES_ROOT, pinKey);
  // A pin with no connecting filter or pin still gets both values, written as the null GUID's
  // string and an empty string.
  if (!key.SetDword("Direction", pin.bOutput ? 1 : 0) || !key.SetDword("IsRendered", pin.bRendered ? 1 : 0) ||
      !key.SetDword("AllowedZero", pin.bZero ? 1 : 0) || !key.SetDword("AllowedMany", pin.bMany ? 1 : 0) ||
      !key.SetString("ConnectsToFilter", GuidString(pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : GUID_NULL)) ||
      !key.SetString("ConnectsToPin", pin.strConnectsToPin ? pin.strConnectsToPin : "")) {
    return false;
  }
  // Media types are keyed by their position in lpMediaType (Types\0, Types\1, and so on), and
  // DeleteFilter rebuilds the same names from nMediaTypes.
  for (UINT i = 0; i < pin.nMediaTypes; ++i) {
    const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[i];
    CRegistrationKey typeKey(HKEY_CLASSES_ROOT, TypeKeyPath(pinKey, i));
    if (!typeKey.SetString("MajorType", GuidString(type.clsMajorType ? *type.clsMajorType : GUID_NULL)) ||
        !typeKey.SetString("SubType", GuidString(type.clsMinorType ? *type.clsMinorType : GUID_NULL))) {
      return false;
    }
  }
  return true;
}

bool WriteFilter(const std::string& filterKey, const AMOVIESETUP_FILTER& setup) {
  {
    CRegistrationKey key(HKEY_CLASSES_ROOT, filterKey);
    if (!key.SetString("FriendlyName", setup.strName) || !key.SetString("CLSID", GuidString(*setup.clsID)) ||
        !key.SetDword("Merit", setup.dwMerit)) {
      return false;
    }
  }
  for (UINT i = 0; i < setup.nPins; ++i) {
    if (!WritePin(filterKey, setup.lpPin[i])) return false;
  }
  return true;
}

// Deletes the keys from the deepest up; each must have no subkeys left by then.
bool DeleteFilter(const std::string& filterKey, const AMOVIESETUP_FILTER& setup) {
  // Deletion goes on after a failure so that as much of the tree as possible is removed; the
  // result is false if any single delete failed.
  bool deleted = true;
  for (UINT i = 0; i < setup.nPins; ++i) {
    const AMOVIESETUP_PIN& pin = setup.lpPin[i];
    const std::string pinKey = PinKeyPath(filterKey, pin);
    for (UINT j = 0; j < pin.nMediaTypes; ++j) {
      deleted &= DeleteRegistrationKey(HKEY_CLASSES_ROOT, TypeKeyPath(pinKey, j)) == ERROR_SUCCESS;
    }
    // The Types and Pins container keys are deleted explicitly once their children are gone.
    deleted &= DeleteRegistrationKey(HKEY_CLASSES_ROOT, pinKey + "\\Types") == ERROR_SUCCESS;
    deleted &= DeleteRegistrationKey(HKEY_CLASSES_ROOT, pinKey) == ERROR_SUCCESS;
  }
  deleted &= DeleteRegistrationKey(HKEY_CLASSES_ROOT, filterKey + "\\Pins") == ERROR_SUCCESS;
  deleted &= DeleteRegistrationKey(HKEY_CLASSES_ROOT, filterKey) == ERROR_SUCCESS;
  return deleted;
}

HRESULT RegisterTemplates(const CServerModule& server) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileName(server.GetModule(), path, sizeof path);
  // Zero means the call failed, and a length that fills the buffer means the path was cut short;
  // in either case nothing is registered.
  if (length == 0 || length >= sizeof path) return SELFREG_E_CLASS;
  for (int i = 0; i < server.TemplateCount(); ++i) {
    const CFactoryTemplate& t = server.Templates()[i];
    // Each class is registered as an in-process server at this module's path, and only templates
    // with a filter setup also go into the legacy filter category.
    HRESULT hr = RegisterInprocServer(*t.m_ClsID, t.m_Name, path, "Both");
    if (SUCCEEDED(hr) && t.m_pAMovieSetup_Filter) {
      hr = RegisterFilterSetup(CLSID_LegacyAmFilterCategory, t.m_pAMovieSetup_Filter);
    }
    // Registration stops at the first failure, and RegisterServerTemplates then unregisters every
    // template.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT UnregisterTemplates(const CServerModule& server) {
  // Unregistration goes on past failures so that each template is still removed; the result is the
  // latest failure, or S_OK.
  HRESULT result = S_OK;
  for (int i = 0; i < server.TemplateCount(); ++i) {
    const CFactoryTemplate& t = server.Templates()[i];
    if (t.m_pAMovieSetup_Filter) {
      const HRESULT hr = UnregisterFilterSetup(CLSID_LegacyAmFilterCategory, t.m_pAMovieSetup_Filter);
      if (FAILED(hr)) result = hr;
    }
    const HRESULT hr = UnregisterInprocServer(*t.m_ClsID);
    if (FAILED(hr)) result = hr;
  }
  return result;
}

}  // namespace

HRESULT RegisterFilterSetup(REFCLSID category, const AMOVIESETUP_FILTER* pSetup) {
  if (!pSetup) return E_POINTER;
  const std::string filterKey = FilterKeyPath(category, *pSetup->clsID);
  if (WriteFilter(filterKey, *pSetup)) return S_OK;
  // A partial write is removed again, and the result of the delete is ignored because the failure
  // is reported anyway.
  DeleteFilter(filterKey, *pSetup);
  return SELFREG_E_CLASS;
}

HRESULT UnregisterFilterSetup(REFCLSID category, const AMOVIESETUP_FILTER* pSetup) {
  if (!pSetup) return E_POINTER;
  return DeleteFilter(FilterKeyPath(category, *pSetup->clsID), *pSetup) ? S_OK : SELFREG_E_CLASS;
}

HRESULT RegisterServerTemplates(const CServerModule& server, BOOL bRegister) {
  if (!bRegister) return UnregisterTemplates(server);
  const HRESULT hr = RegisterTemplates(server);
  // The undo also covers templates that were never reached; its own errors are dropped and the
  // registration failure is returned.
  if (FAILED(hr)) UnregisterTemplates(server);
  return hr;
}
