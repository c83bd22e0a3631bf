/* A library for the traced-call tests to open and look into. */
int traced_dl_fixture_value(void) { return 42; }
