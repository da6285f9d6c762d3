// Time from the start of the program's process to the first frame shown in the preview,
// with a synthetic camera on the offscreen platform: each run starts ql_startup_probe,
// which goes through the program's whole start-up (settings, device count, skin, live
// graph, companion lookup) and ends as soon as the preview shows the camera's picture.
// Goal: under 1 s.
//
// The registry, the registered detector plug-in and the working folder (made from the
// build's assets) are the benchmark's own.
#include <run_program.h>
#include <temp_registry.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void BM_StartToFirstFrame(benchmark::State& state) {
  TempRegistry registry;
  const fs::path workDir = fs::path(registry.Folder()) / "work";
  fs::copy(QL_ASSETS_DIR, workDir, fs::copy_options::recursive);
  const fs::path windows = fs::path(registry.Folder()) / "windows";
  fs::create_directory(windows);
  fs::permissions(windows, fs::perms::owner_all, fs::perm_options::replace);
  setenv("QUORBEL_WINDOW_DIR", windows.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QUORBEL_V4L2", "0", 1);
  setenv("QUORBEL_TEST_CAMERAS", "Desk Camera:noise=0,speed=0,size=1,background=406080", 1);
  if (RunProgram({QL_REGSVR_PATH, QL_PLUGIN_PATH}) != 0 || RunProgram({QL_SETUP_PATH, workDir.string()}) != 0) {
    state.SkipWithError("cannot register the plug-in or record the working folder");
    return;
  }
  for (auto _ : state) {
    if (RunProgram({QL_PROBE_PATH}) != 0) {
      state.SkipWithError("the preview showed no frame");
      return;
    }
  }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
