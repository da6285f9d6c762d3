// Races the thread checker is told to ignore: Qt converts and blends large images on
// worker threads of its own, synchronised with futexes that the checker does not see.
extern "C" const char* __tsan_default_suppressions() { return "race:QImageData::~QImageData\n"; }
