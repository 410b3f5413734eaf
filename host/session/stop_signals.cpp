#include "host/session/stop_signals.h"

#include <unistd.h>

#include <csignal>

#include "host/session/report.h"

namespace host {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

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

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace host
