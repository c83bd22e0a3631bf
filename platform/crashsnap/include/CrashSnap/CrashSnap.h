// libCrashSnap: a crash reporter.  The first GetCrashSnapper() call installs
// handlers for the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT)
// that write "Fatal signal <n> (<name>)" and a backtrace of the crashing
// thread to standard error, then hand the signal to the handler that was
// installed before (by default: the process ends with that signal).
// Setting CRASHSNAP_DISABLE=1 makes the call install nothing.
#pragma once

extern "C" {
// Installs the handlers once; returns the process's crash snapper, an
// opaque object that callers need not look at.
void* GetCrashSnapper(void);
}
