#include "host/session/stop_signals.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "host/session/report.h"

namespace host {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// A signal delivered to this thread ends a poll at once; one delivered to another thread, or
// just before the poll, is seen within this.
constexpr int kLookAgainMs = 50;

volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
  // The first one is still being answered (outputs closing, or a write that cannot go on):
  // this one is for now.
  if (g_stopSignal != 0) ::_exit(kStatusSignalBase + signal);
  g_stopSignal = signal;
}

}  // namespace

void InstallStopSignals() {
  for (const int signal : kStopSignals) {
    struct sigaction found {};
    if (::sigaction(signal, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // One at a time, so that two arriving together are a first and a second.
    sigemptyset(&action.sa_mask);
    for (const int other : kStopSignals) sigaddset(&action.sa_mask, other);
    // A write in progress goes on; the run stops at the machine's next look at the flag.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
  }
}

int StopSignal() { return g_stopSignal; }

Waited WaitForFd(int fd, short events, int timeoutMs, bool endOnStop) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (endOnStop && g_stopSignal != 0) return Waited::kStopSignal;
    int slice = kLookAgainMs;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return Waited::kTimedOut;
      slice = static_cast<int>(std::min<long long>(slice, left));
    }
    pollfd watched{fd, events, 0};
    const int n = ::poll(&watched, fd >= 0 ? 1 : 0, slice);
    if (n > 0 || (n < 0 && errno != EINTR)) return Waited::kReady;
  }
}

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace host
