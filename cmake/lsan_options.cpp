// Leak checking of the test programs. The programs load and unload the driver's libraries, whose code
// keeps thread-local values; after an unload the dynamic loader leaves the thread's table of those blocks
// pointing at released memory, and the leak checker's scan of thread-local storage reads it and crashes.
// Thread-local storage is therefore not a root of the scan: an object that only a thread-local pointer
// holds at exit is reported as a leak, never hidden — except the dynamic loader's own records of the
// libraries it loaded and the C library's records of a thread's thread-local destructors (a thread still
// running at exit), which only their thread-local data reach. The sanitizer runtime finds these
// functions through the program's dynamic symbols, so they keep default visibility.
// A program whose standard error is part of what it answers (the host's one-line errors) does not list the
// suppressions that matched.
#ifdef DRV_LSAN_QUIET
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
  return "use_tls=0:print_suppressions=0";
}
#else
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() { return "use_tls=0"; }
#endif
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:_dl_map_object_deps\nleak:_dl_new_object\nleak:_dl_check_map_versions\nleak:__cxa_thread_atexit_impl\n";
}
