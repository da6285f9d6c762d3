// Leaks the leak checker is told to ignore in tests that start Qt: the caches the font
// configuration library keeps for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
