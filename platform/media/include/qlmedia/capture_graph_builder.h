// The capture graph builder: pin and interface searches over capture filters by pin
// category, and the rendering of a capture stream through an intermediate filter.
//
// Before it looks at a capture filter that chooses its analog input through a crossbar
// (ICaptureUpstream), the builder adds that crossbar to the graph, named
// "Analog Crossbar", and connects it to the filter's analog-video input pin.
#pragma once

#include <qlmedia/filter_graph.h>

inline constexpr CLSID CLSID_CaptureGraphBuilder2 = {
    0xe07e8fb3, 0xd896, 0x4606, {0x80, 0x88, 0x74, 0xea, 0x06, 0x31, 0x34, 0xc0}};
inline constexpr IID IID_ICaptureGraphBuilder2 = {
    0x55b238b3, 0xa1bf, 0x4d78, {0x8b, 0x17, 0x1a, 0x24, 0xfb, 0x67, 0x6e, 0x5a}};
inline constexpr IID IID_ICaptureUpstream = {
    0xba056fdd, 0xb9e2, 0x44ee, {0x80, 0xad, 0xa5, 0xda, 0x42, 0x9e, 0xcd, 0x30}};

struct ICaptureGraphBuilder2 : public IUnknown {
  // The graph to work on, once (E_UNEXPECTED for a second one); the builder holds a
  // reference to it.
  virtual HRESULT SetFiltergraph(IGraphBuilder* pfg) = 0;
  virtual HRESULT GetFiltergraph(IGraphBuilder** ppfg) = 0;
  // With a category: asks the filter's first output pin of that category (and of that
  // major type, when pType is given) for the interface; without one, the filter itself
  // and then each of its pins. E_FAIL when no pin fits, E_NOINTERFACE when none answers.
  virtual HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid,
                                void** ppint) = 0;
  // The num-th pin (from 0) of the filter with that direction, category (any when
  // NULL) and major type among its media types (any when NULL), unconnected ones only
  // when asked. pSource may also be a pin, which is returned when it fits and num is 0.
  virtual HRESULT FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType,
                          BOOL fUnconnected, int num, IPin** ppPin) = 0;
  // Connects the source's first unconnected output pin of the category and type
  // through pIntermediate (when given) to pSink's first unconnected input pin, each
  // link through the graph's Connect. Without a sink the stream must end at the
  // intermediate filter (VFW_E_CANNOT_RENDER otherwise): no renderer is picked.
  virtual HRESULT RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pIntermediate,
                               IBaseFilter* pSink) = 0;
};

// A capture filter whose analog input is chosen by a crossbar in front of it.
struct ICaptureUpstream : public IUnknown {
  // A new crossbar filter for the filter's device, not yet in any graph.
  virtual HRESULT CreateCrossbar(IBaseFilter** ppCrossbar) = 0;
};
