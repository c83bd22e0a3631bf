// File-system utility library. Programs link it so that its location on disk
// is known once it is loaded; it offers one small call of its own.
extern "C" __attribute__((visibility("default"))) int pathwise_library_version(void) { return 1; }
