// CCrossbar: the video inputs of a capture source behind one or more crossbars. It
// traces every path from a physical video connector through the crossbars to the
// source's analog-video input pin, names each path after its connector, and routes a
// chosen path, audio included where the crossbars pair an audio pin with the video pin.
#pragma once

#include <qlmedia/crossbar.h>

#include <memory>
#include <vector>

// One crossbar on a path.
struct ROUTING_LINK {
  ROUTING_LINK* pUpstream;    // towards the physical connector
  ROUTING_LINK* pDownstream;  // towards the capture source
  LONG nVideoIn;              // input pin index the path uses
  LONG nVideoOut;             // output pin index that leads towards the capture source
  LONG nAudioIn;              // audio input related to nVideoIn, -1 for none
  LONG nAudioOut;             // audio output related to nVideoOut, -1 for none
  IAMCrossbar* pCrossbar;     // a stored path holds one reference
  LONG nInputType;            // PhysicalConnectorType of the input
  LONG nOutputType;           // PhysicalConnectorType of the output
  LONG nDepth;                // 0 for the crossbar that feeds the capture source
};

class CCrossbar {
 public:
  // Traces the paths that end at the capture source's analog-video input pin, which
  // is not referenced.
  explicit CCrossbar(IPin* pStartPin);
  CCrossbar(const CCrossbar&) = delete;
  CCrossbar& operator=(const CCrossbar&) = delete;
  ~CCrossbar();

  HRESULT GetInputCount(int* pCount);
  // The connector name of input n, cut to size - 1 characters.
  HRESULT GetInputName(int n, char* pBuffer, int size);
  HRESULT RouteInput(int n);

  static const char* StringFromPinType(LONG type);

 private:
  HRESULT BuildChains(IPin* pStartPin, ROUTING_LINK* pLink, LONG depth);
  HRESULT StoreChain(const ROUTING_LINK* pLink);
  void FreeChains();
  static HRESULT PinAtIndex(IAMCrossbar* pCrossbar, LONG index, BOOL bInput, IPin** ppPin);
  static HRESULT IndexOfPin(IAMCrossbar* pCrossbar, IPin* pPin, BOOL bInput, LONG* pIndex);

  IPin* const m_pStartPin;
  ROUTING_LINK m_RootLink;
  // "RoutingList": the stored paths in the order they were found, each an array from
  // the most upstream crossbar (element 0) to the one at depth 0.
  std::vector<std::unique_ptr<ROUTING_LINK[]>> m_RoutingList;
  int m_nCurrentInput = 0;
};
