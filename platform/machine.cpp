#include "platform/machine.h"

#include <algorithm>

#include "platform/hardware/crt_timing.h"

namespace platform {

Machine* detail::g_current = nullptr;

std::uint8_t detail::In(Machine& machine, std::uint16_t port) { return machine.In(port); }
void detail::Out(Machine& machine, std::uint16_t port, std::uint8_t value) {
  machine.Out(port, value);
}

MachineScope::MachineScope(Machine& machine) : previous_(detail::g_current) {
  detail::g_current = &machine;
}
MachineScope::~MachineScope() { detail::g_current = previous_; }

Machine::Machine(MachineConfig config)
    : quickPortWaits_(config.quickPortWaits), heap_(config.heapBytes), files_(config.files) {
  dac_.Load(DefaultTextModeColors());
  nextRetrace_ = crt::NextRetraceStart(0);
  Reschedule();
}

void Machine::Reschedule() {
  nextEvent_ = std::min({nextRetrace_, nextPace_, powerOffAt_,
                         keyboard_.HasPending() ? keyboard_.NextArrival() : kNever});
}

void Machine::RunEvents(Micros upTo) {
  const Micros resume = now_;
  while (nextEvent_ <= upTo) {
    const Micros t = nextEvent_;
    now_ = t;
    // One event a turn. Those due at the same microsecond run in this order:
    //   1. power-off: the host's limit; nothing else due then happens, so a run stopped at t
    //      holds exactly what came before t, whatever else fell on t;
    //   2. key: input from outside changes the machine before anything reports on it, so the
    //      listeners hear of the code before the retrace of the same microsecond; codes due
    //      together arrive in the order sent, the last one left in the latch;
    //   3. retrace: the picture of the moment goes to the listeners before the pacer runs, so
    //      a front end presents the frame of t at t, not one pace later;
    //   4. pace: last, since what it adds (a key pressed now, a power-off) falls due at t and
    //      runs next, in this same loop.
    if (t == powerOffAt_) {
      powerOffAt_ = kNever;
      throw PowerOff{powerOffStatus_};
    }
    if (keyboard_.HasPending() && keyboard_.NextArrival() == t) {
      const auto arrival = keyboard_.Deliver();
      for (auto* l : listeners_) l->OnKey(t, arrival.code);
    } else if (t == nextRetrace_) {
      nextRetrace_ = crt::NextRetraceStart(t + 1);
      for (auto* l : listeners_) l->OnRetraceStart(t, *this);
    } else if (t == nextPace_) {
      nextPace_ = t + paceInterval_;
      if (pacer_ != nullptr) pacer_->Pace(t, *this);
    }
    Reschedule();
  }
  now_ = std::max(resume, now_);
}

void Machine::AdvanceTo(Micros t) {
  if (t > now_ && nextEvent_ < t) RunEvents(t - 1);
  now_ = t;
}

std::uint8_t Machine::ReadStatus() {
  Sync();
  const InputStatus::Read read = status_.ReadAt(now_);
  AdvanceTo(read.next);
  return read.value;
}

std::uint8_t Machine::WaitWhilePortBits(std::uint16_t port, std::uint8_t mask, bool whileSet) {
  if (!quickPortWaits_ || port != InputStatus::kPort || !InputStatus::WaitCanEnd(mask, whileSet)) {
    std::uint8_t value = 0;
    do {
      value = In(port);
    } while (((value & mask) != 0) == whileSet);
    return value;
  }
  Sync();
  const InputStatus::Read read = status_.Wait(now_, mask, whileSet);
  // Every event up to the last read happens at its own moment, before that read, as it would
  // between the reads one by one.
  AdvanceTo(read.next);
  return read.value;
}

std::uint8_t Machine::In(std::uint16_t port) {
  // Polls of the status register are most of what a DOS game does with its time, and its
  // answer carries how long the read took (a repeated read stands for a run of them), so it is
  // asked first and on its own path.
  if (port == InputStatus::kPort) return ReadStatus();
  Sync();
  // No two devices answer the same port, so the first that answers is the only one.
  std::uint8_t value = kOpenBus;
  if (!keyboard_.Read(port, value) && !dac_.Read(port, value)) speaker_.Read(port, value);
  ++now_;
  return value;
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  Sync();
  // The colour registers first: a fade writes them hundreds of times a frame.
  if (!dac_.Write(port, value) && speaker_.Write(port, value)) SpeakerMayHaveChanged();
  ++now_;
}

void Machine::SpeakerMayHaveChanged() {
  const double hz = speaker_.Hz();
  if (hz == reportedHz_) return;
  reportedHz_ = hz;
  for (auto* l : listeners_) l->OnSpeaker(now_, hz);
}

void Machine::SetVideoMode(std::uint8_t al) {
  Sync();
  mode_ = al & 0x7F;
  // Bit 7 asks the BIOS to keep the display memory.
  if ((al & 0x80) == 0) window_.fill(0);
  dac_.Load(mode_ == kMode13 ? DefaultMode13Colors() : DefaultTextModeColors());
  for (auto* l : listeners_) l->OnModeSet(now_, mode_);
}

void Machine::SetColorBlock(std::uint16_t first, std::uint16_t count, const std::uint8_t* rgb) {
  Sync();
  for (std::uint16_t i = 0; i < count; ++i) {
    dac_.SetRegister(static_cast<std::uint8_t>(first + i),
                     {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
  }
}

void Machine::Delay(std::uint16_t ms) {
  Sync();
  AdvanceTo(now_ + Micros{ms} * 1000);
}

void Machine::ScheduleKey(Micros t, std::uint8_t code) {
  keyboard_.Schedule(std::max(t, now_), code);
  Reschedule();
}

void Machine::ConsoleWrite(std::string_view text) {
  for (auto* l : listeners_) l->OnConsole(now_, text);
}

void Machine::End(std::uint8_t code) {
  for (auto* l : listeners_) l->OnExit(now_, code);
  throw ProgramEnd{code};
}

void Machine::SetPacer(Pacer* pacer, Micros interval) {
  pacer_ = pacer;
  paceInterval_ = interval;
  nextPace_ = pacer != nullptr && interval > 0 ? now_ + interval : kNever;
  Reschedule();
}

void Machine::PowerOffAt(Micros t, int status) {
  powerOffAt_ = t;
  powerOffStatus_ = status;
  Reschedule();
}

}  // namespace platform
