// QUORBEL_TEST_CAMERAS comes from the environment; whatever it holds, parsing ends
// with cameras that make sense or errors.
#include <qlmedia/synthetic_camera.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The bytes become the parsed string with their full length, embedded nulls included.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> errors;
  const std::vector<SyntheticCameraConfig> cameras =
      ParseTestCameras(std::string(reinterpret_cast<const char*>(data), size), &errors);
  for (const SyntheticCameraConfig& camera : cameras) {
    // Aborting flags a failure to the fuzzer. Every returned camera needs a name, at least one
    // format and one pin, and each format side must lie from 1 to 4096.
    if (camera.name.empty() || camera.formats.empty() || camera.pins.empty()) std::abort();
    for (const DeviceFormat& format : camera.formats) {
      if (format.width < 1 || format.height < 1 || format.width > 4096 || format.height > 4096) std::abort();
    }
    for (const DeviceInput& input : camera.inputs) {
      // related indexes the same camera's inputs, so it must be below their count; negative values
      // pass this check.
      if (input.related >= LONG(camera.inputs.size())) std::abort();
    }
  }
  return 0;
}
