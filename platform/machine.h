#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/detail/current_machine.h"
#include "platform/dos/file_table.h"
#include "platform/dos/heap.h"
#include "platform/hardware/input_status.h"
#include "platform/hardware/keyboard.h"
#include "platform/hardware/pit_speaker.h"
#include "platform/hardware/vga_dac.h"
#include "platform/types.h"

namespace platform {

class Machine;

// Thrown by the program-end service; the host catches it, finishes its logs and exits with
// the code.
struct ProgramEnd {
  std::uint8_t code;
};

// Thrown when the host switches the machine off (a time limit, a closed window); the game
// never sees it coming and never resumes. The status is the host's, for its own exit.
struct PowerOff {
  int status;
};

// What the front ends and logs hear from the machine. Every call carries the virtual time of
// the event itself.
class MachineListener {
 public:
  virtual ~MachineListener() = default;
  virtual void OnModeSet(Micros /*t*/, std::uint8_t /*mode*/) {}
  virtual void OnSpeaker(Micros /*t*/, double /*hz*/) {}
  virtual void OnKey(Micros /*t*/, std::uint8_t /*code*/) {}
  // The display's picture and colours at the start of a vertical retrace.
  virtual void OnRetraceStart(Micros /*t*/, const Machine& /*m*/) {}
  virtual void OnConsole(Micros /*t*/, std::string_view /*text*/) {}
  virtual void OnExit(Micros /*t*/, std::uint8_t /*code*/) {}
};

// The real-time front ends: called every interval of virtual time, so that they can hold the
// virtual clock to the wall clock and hand over input.
class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual void Pace(Micros t, Machine& m) = 0;
};

struct MachineConfig {
  std::uint32_t heapBytes = DosHeap::kDefaultBytes;
  FileSystem* files = nullptr;
  // false: a port-bit wait reads one read at a time, the reference that the one step is held to.
  bool quickPortWaits = true;
};

// The virtual PC: one clock, the devices behind the ports, the BIOS and DOS state.
class Machine {
 public:
  static constexpr std::size_t kDisplayWindowBytes = 65536;
  static constexpr std::uint8_t kTextMode = 0x03;
  static constexpr std::uint8_t kMode13 = 0x13;

  explicit Machine(MachineConfig config = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Micros Now() const { return now_; }

  // I/O ports: every access takes 1 µs of virtual time.
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  // The loop `in al, dx / test al, mask / jnz` (whileSet) or `jz`: reads the port until the test
  // falls through, and gives the last byte read. A wait on port 3DAh is answered in one step
  // that costs the time of the reads it stands for, with every event at its own moment.
  std::uint8_t WaitWhilePortBits(std::uint16_t port, std::uint8_t mask, bool whileSet);

  void ClearInterruptFlag() { interrupts_ = false; }
  void SetInterruptFlag() { interrupts_ = true; }
  bool InterruptsEnabled() const { return interrupts_; }

  // Display.
  std::uint8_t* DisplayWindow() { return window_.data(); }
  const std::uint8_t* DisplayWindow() const { return window_.data(); }
  std::uint8_t VideoMode() const { return mode_; }
  const VgaDac& Dac() const { return dac_; }
  VgaDac& Dac() { return dac_; }
  void SetVideoMode(std::uint8_t al);
  void SetColorBlock(std::uint16_t first, std::uint16_t count, const std::uint8_t* rgb);

  // Time passes by N ms, as in a busy wait.
  void Delay(std::uint16_t ms);

  // Keyboard: a code that reaches port 60h at a given time, or now.
  void ScheduleKey(Micros t, std::uint8_t code);
  void PressKey(std::uint8_t code) { ScheduleKey(now_, code); }
  double SpeakerHz() const { return speaker_.Hz(); }

  // DOS.
  DosHeap& Heap() { return heap_; }
  FileTable& Files() { return files_; }
  void ConsoleWrite(std::string_view text);
  [[noreturn]] void End(std::uint8_t code);

  // Host control.
  void AddListener(MachineListener* listener) { listeners_.push_back(listener); }
  void SetPacer(Pacer* pacer, Micros interval);
  // Switches the machine off when the clock reaches t, with PowerOff{status}.
  void PowerOffAt(Micros t, int status);

 private:
  std::uint8_t ReadStatus();
  void RunEvents(Micros upTo);
  void AdvanceTo(Micros t);
  void Sync() {
    if (now_ >= nextEvent_) RunEvents(now_);
  }
  void Reschedule();
  void SpeakerMayHaveChanged();

  Micros now_ = 0;
  Micros nextEvent_ = 0;
  Micros nextRetrace_ = 0;
  Micros nextPace_ = kNever;
  Micros paceInterval_ = 0;
  Micros powerOffAt_ = kNever;
  int powerOffStatus_ = 0;
  bool quickPortWaits_;
  static constexpr Micros kNever = ~Micros{0};
  // What a port that no device answers reads: nothing drives the data lines.
  static constexpr std::uint8_t kOpenBus = 0xFF;

  bool interrupts_ = true;
  std::uint8_t mode_ = kTextMode;
  // On a page boundary, for the frame copies from the DOS heap (dos/heap.h).
  alignas(DosHeap::kPage) std::array<std::uint8_t, kDisplayWindowBytes> window_{};
  VgaDac dac_;
  InputStatus status_;
  Keyboard keyboard_;
  PitSpeaker speaker_;
  double reportedHz_ = 0.0;
  DosHeap heap_;
  FileTable files_;
  std::vector<MachineListener*> listeners_;
  Pacer* pacer_ = nullptr;
};

// The one machine the game talks to, installed by the host for the length of a run.
inline Machine& TheMachine() { return *detail::g_current; }

class MachineScope {
 public:
  explicit MachineScope(Machine& machine);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

}  // namespace platform
