// Sanitizer defaults of the test programs: every report stops the program with a failing status,
// and leak detection is on.
extern "C" const char* __asan_default_options() { return "abort_on_error=0:detect_leaks=1"; }
