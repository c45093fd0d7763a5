// Sanitizer defaults of the test programs. Under qemu-i386 (hosts that cannot run 32-bit programs
// natively) LeakSanitizer cannot suspend the process's threads and hangs, so it is left off there.
extern "C" const char* __asan_default_options() {
#if defined(VORN_EMULATED)
  return "detect_leaks=0:abort_on_error=0";
#else
  return "abort_on_error=0";
#endif
}
