// The plug-in's in-process server: its two classes, the motion filter and its property
// page, and the entry points over them, exported by name with C linkage.
#include "dravent/motion_filter.h"
#include "dravent/motion_filter_properties.h"

#include <qlcom/factory_template.h>
#include <qlmedia/filter_mapper.h>
#include <qlmedia/media_guids.h>

namespace {

// What the filter mapper records: video of any subtype in and out, and a merit that
// keeps automatic graph building away; the program inserts the filter itself.
const AMOVIESETUP_MEDIATYPE sudPinTypes = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};

const AMOVIESETUP_PIN sudPins[] = {
    {"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, "Output", 1, &sudPinTypes},
    {"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, "Input", 1, &sudPinTypes},
};

const AMOVIESETUP_FILTER sudMotionFilter = {&CLSID_MotionFilter, MOTION_FILTER_NAME, MERIT_DO_NOT_USE, 2, sudPins};

const CFactoryTemplate g_Templates[] = {
    {MOTION_FILTER_NAME, &CLSID_MotionFilter, CMotionFilter::CreateInstance, &sudMotionFilter},
    {"Motion Detector property page", &CLSID_MotionFilterProperties, CMotionFilterProperties::CreateInstance, nullptr},
};

CServerModule g_Server(g_Templates, sizeof g_Templates / sizeof g_Templates[0]);

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return g_Server.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return g_Server.CanUnloadNow(); }

STDAPI DllRegisterServer() { return RegisterServerTemplates(g_Server, TRUE); }

STDAPI DllUnregisterServer() { return RegisterServerTemplates(g_Server, FALSE); }
