// The preloaded SG device comes before AddressSanitizer's runtime in the process's library list;
// the runtime works there all the same, but would refuse to start without being told so.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
  return "verify_asan_link_order=0";
}
#endif
