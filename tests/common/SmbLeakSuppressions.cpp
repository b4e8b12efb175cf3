// The SMB client keeps its library-wide state (talloc pools) for the life of the process: not ours to
// free, so the leak checker of the share suites' sanitizer build leaves it out.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libtalloc.so\n";
}
