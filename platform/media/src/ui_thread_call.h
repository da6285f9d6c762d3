// Calls handed from any thread to the user-interface thread. Internal to the layer.
#pragma once

#include <functional>

// Queues the call for the user-interface thread's event loop; false, and nothing
// queued, when there is no application to run it.
bool PostToUserInterfaceThread(std::function<void()> call);
