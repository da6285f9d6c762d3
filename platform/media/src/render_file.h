// Rendering a sound file in a graph: the audio file source with the file loaded, named
// after the file, connected to the audio renderer (audio_playback.h).
#pragma once

#include <qlmedia/filter_graph.h>

// Failures: those of loading the file and of connecting; the graph is left as it was.
HRESULT RenderMediaFile(IGraphBuilder* pGraph, LPCWSTR pFileName);
