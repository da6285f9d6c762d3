// A crossbar filter over a table of pins. Every input can be routed to every output of
// its own kind (video or audio) unless it is marked otherwise; routing calls a hook
// first, which may refuse. Its pins connect to any pin of their analog media type.
#pragma once

#include <qlmedia/crossbar.h>

#include <functional>
#include <vector>

struct CrossbarPin {
  LONG physicalType;
  LONG related;  // index of the related pin on the same side, or -1
  bool bRoutable = true;
};

// Called by Route before the routing changes; a failure leaves it as it was.
using CrossbarRouteHook = std::function<HRESULT(LONG output, LONG input)>;

// The filter, with one reference through riid. initialRoutes holds for each output
// the input routed to it, or -1.
HRESULT CreateCrossbarFilter(std::vector<CrossbarPin> inputs, std::vector<CrossbarPin> outputs,
                             std::vector<LONG> initialRoutes, CrossbarRouteHook onRoute, REFIID riid, void** ppv);
