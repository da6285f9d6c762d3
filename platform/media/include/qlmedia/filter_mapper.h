// The filter mapper's records and the registration of a server's factory templates.
//
// A filter's record lives in the registry under
//   HKEY_CLASSES_ROOT\CLSID\{category}\Instance\{filter clsid}
// with the values "FriendlyName" and "CLSID" (REG_SZ) and "Merit" (REG_DWORD), and one
// subkey "Pins\<pin name>" a pin, holding "Direction" (0 input, 1 output), "IsRendered",
// "AllowedZero", "AllowedMany" (REG_DWORD), "ConnectsToFilter" and "ConnectsToPin"
// (REG_SZ), and one subkey "Types\<n>" a media type, n from 0, holding "MajorType" and
// "SubType" (REG_SZ). Identifiers are written in their text form.
#pragma once

#include <qlcom/factory_template.h>
#include <qlmedia/filter_setup.h>

// Failures are SELFREG_E_CLASS; a failed registration leaves nothing of the record.
HRESULT RegisterFilterSetup(REFCLSID category, const AMOVIESETUP_FILTER* pSetup);
// Removes the record as pSetup describes it. A missing record is no failure; keys that
// the record holds beyond its setup data are, and stay.
HRESULT UnregisterFilterSetup(REFCLSID category, const AMOVIESETUP_FILTER* pSetup);

// Registers (TRUE) or unregisters (FALSE) every class of the server's table: its class
// key, naming the file of the library that holds the server and the threading model
// "Both", and for a class with filter setup data its filter mapper record in
// CLSID_LegacyAmFilterCategory. A registration that fails part-way is undone.
HRESULT RegisterServerTemplates(const CServerModule& server, BOOL bRegister);
