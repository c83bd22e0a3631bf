#include "CrashSnap/CrashSnap.h"

#include <execinfo.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace {

struct FatalSignal {
  int number;
  const char* name;
};

const FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"},
};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr int kMaxFrames = 64;
constexpr std::size_t kAltStackSize = 64 * 1024;

// The crash snapper: the handlers it replaced and the stack it reports on,
// so that a stack overflow can be reported too.
class CrashSnapper {
 public:
  void install() {
    // backtrace() loads its unwinder on first use; do that now, outside
    // any signal handler.
    void* warm[1];
    backtrace(warm, 1);
    stack_t alternate;
    memset(&alternate, 0, sizeof alternate);
    alternate.ss_sp = m_stack;
    alternate.ss_size = sizeof m_stack;
    sigaltstack(&alternate, nullptr);
    for (int i = 0; i < kSignalCount; ++i) {
      struct sigaction action;
      memset(&action, 0, sizeof action);
      action.sa_handler = &CrashSnapper::handle;
      action.sa_flags = SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      sigaction(kFatalSignals[i].number, &action, &m_previous[i]);
    }
  }

  static void handle(int signal_number);

 private:
  struct sigaction m_previous[kSignalCount];
  alignas(16) char m_stack[kAltStackSize];
};

CrashSnapper g_snapper;
std::once_flag g_installed;

// Writes a text with write(2) only: safe inside a signal handler.
void say(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
  (void)ignored;
}

void say_number(int value) {
  char digits[16];
  int n = 0;
  unsigned int v = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && n < 15);
  if (value < 0) digits[n++] = '-';
  char text[17];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  say(text);
}

void CrashSnapper::handle(int signal_number) {
  int which = -1;
  for (int i = 0; i < kSignalCount; ++i)
    if (kFatalSignals[i].number == signal_number) which = i;
  say("Fatal signal ");
  say_number(signal_number);
  say(" (");
  say(which >= 0 ? kFatalSignals[which].name : "unknown");
  say("); backtrace:\n");
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  // Hand the signal on: restore the previous handler and raise it again.
  if (which >= 0) sigaction(signal_number, &g_snapper.m_previous[which], nullptr);
  else signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

extern "C" void* GetCrashSnapper(void) {
  const char* disabled = std::getenv("CRASHSNAP_DISABLE");
  if (disabled && *disabled && *disabled != '0') return &g_snapper;
  std::call_once(g_installed, [] { g_snapper.install(); });
  return &g_snapper;
}
