// Linked into every test program of the sanitizer build (QUILLON_TEST_KEEP_LIBRARIES_LOADED).
//
// LeakSanitizer names the library of each frame when it reports, at exit. By then the
// GPU driver has been unloaded (Mesa closes it with its display), its addresses belong
// to nobody, and its leaks could neither be read nor matched by library name in
// scripts/sanitize/lsan.supp. A program's own dlclose comes before the C library's, so
// this one keeps every library mapped until the process ends; unloading early frees
// nothing a test looks at.

extern "C" int dlclose(void* /*handle*/) {
    return 0;
}
