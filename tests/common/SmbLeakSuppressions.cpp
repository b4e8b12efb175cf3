// The SMB client keeps its library-wide state (talloc pools) for the life of the process, and each
// thread's scratch stack in its thread slot, which it never frees: not ours to free, so the leak checker
// of the share suites' sanitizer build leaves them out.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libtalloc.so\nleak:libsamba-util.so\n";
}
