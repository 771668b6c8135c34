// LeakSanitizer asks the program for suppressions at start-up. Fontconfig loses a few
// bytes while parsing its configuration files, once per process (a leak inside
// fontconfig's set-up; its stack is cut short at fontconfig, hence the library's name).
// Our code never calls fontconfig directly, so no leak of ours is hidden by this.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
