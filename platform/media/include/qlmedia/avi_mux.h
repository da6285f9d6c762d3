// The AVI multiplexer ("Avi Mux"): input pins "Input 01", "Input 02", ..., a new one
// appearing whenever all are connected, and one output pin, "AVI Out", that connects
// to the file writer (file_sink.h) and writes through its byte stream.
//
// An input takes video with a video-info block (RGB24 bottom-up, YUY2, NV12, I420,
// MJPG) or PCM audio with a wave-format block (wave_format.h). The file is an ordinary
// AVI made by libavformat: each video stream at the frame rate of its type, frames
// placed by their time stamps (a frame that the capture dropped is kept as an empty
// chunk, so the clip lasts as long as the capture did), audio at its sample rate. The
// header is written as the filter leaves the stopped state; Stop writes the index
// and the final sizes and finishes the file, so a clip ended by any stop is playable.
//
// The file writer keeps the room for the next chunk and for the whole index allocated
// ahead of the file's end before each chunk is written. When that room cannot be had
// (the file system is full), or a write fails, the clip ends there as if stopped: the
// index and sizes go into the room held, the file is finished with every chunk written
// whole, and the graph gets EC_FILE_WRITE_FAILED (media_events.h); the rest of the
// stream is dropped until the next start.
#pragma once

#include <qlwin/types.h>

inline constexpr CLSID CLSID_AviDest = {0xe2510970, 0xf137, 0x11ce, {0x8b, 0x67, 0x00, 0xaa, 0x00, 0xa3, 0xf1, 0xa6}};
