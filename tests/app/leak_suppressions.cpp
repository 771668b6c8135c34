// LeakSanitizer reads this hook when the tests run in the sanitizer build: fontconfig, loaded by
// Qt for the windows, keeps a few bytes of its parsed configuration once per process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
