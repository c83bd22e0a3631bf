// The empty variant: a library that loads but exports no entry point.
extern "C" const char* simdriver_variant(void) { return "none"; }
