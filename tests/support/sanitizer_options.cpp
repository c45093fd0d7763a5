// Sanitizer defaults of the test programs: every report stops the program with a failing status,
// and leak detection is on.
extern "C" const char* __asan_default_options() { return "abort_on_error=0:detect_leaks=1"; }

// fontconfig keeps the configuration and caches it loads for the life of the process (the text
// fallback loads them once, when a character the device's fonts lack is first drawn); the program
// itself suppresses the same, and SRT's logger, which FFmpeg's libraries bring.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libsrt-gnutls.so\n"; }
