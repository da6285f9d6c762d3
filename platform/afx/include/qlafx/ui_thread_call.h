// Calls handed from any thread to the user-interface thread to draw into its windows
// (the video renderer's frames), and the pause of that thread that keeps running them.
#pragma once

#include <qlwin/types.h>

#include <functional>

// Queues the call for the user-interface thread: it runs from the event loop, in the
// order posted, or sooner while that thread is in Sleep. False, and nothing queued,
// when there is no application to run it.
bool PostToUserInterfaceThread(std::function<void()> call);

// Pauses the calling thread. On the user-interface thread the calls above go on running
// meanwhile and what they draw reaches the screen, as a renderer with a thread of its
// own would show it; messages, timers and input wait in the queue until the pause ends.
void Sleep(DWORD dwMilliseconds);
