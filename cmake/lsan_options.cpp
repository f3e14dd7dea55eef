// Leak checking of the test programs and the host program.
//
// Thread-local storage is a root of the leak checker's scan, as it is by default: the static blocks of
// every thread, and the blocks the dynamic loader allocates for a loaded library's thread-local values
// (which the checker counts as reachable, as all of the loader's own allocations). What is not used is
// the sanitizer's own record of those dynamic blocks, kept by intercepting __tls_get_addr: the programs
// load and unload the driver's libraries, whose code keeps thread-local values, and that record keeps a
// block's place and size from before an unload; the scan then read released memory and crashed at exit.
//
// Without it no record of the loader's or the C library's that only thread-local data reach (a thread
// still running at exit, such as a library's keep-alive thread, and its blocks) is reported, and the
// check ends without symbolizing anything unless a leak is found: matching such records against
// suppressions by function name read the debug information of every loaded library at each program's
// exit, about a third of a short host run's processor time.
//
// The sanitizer runtime finds these functions through the program's dynamic symbols, so they keep
// default visibility. Options of the environment (ASAN_OPTIONS, LSAN_OPTIONS) come after these.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
// A program whose standard error is part of what it answers (the host's one-line errors) does not list
// the suppressions that matched.
#ifdef DRV_LSAN_QUIET
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
  return "use_tls=1:print_suppressions=0";
}
#else
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() { return "use_tls=1"; }
#endif
