/*
 * Carries the game's calls to the machine that `TheMachine()` names, so a `MachineScope` must be
 * in force before any of them. Most are a single forward; the tones go through the ports instead
 * and so cost virtual time for each access. File calls look up the handle through
 * `OpenFileOrFail`, and a failure there or in the call itself goes to `RunTimeError`. That prints
 * a line and ends in `Machine::End`, which throws `ProgramEnd`, so nothing after a failed call
 * runs.
 */
#include "platform/services.h"

#include <cstdio>

#include "platform/hardware/pit_speaker.h"
#include "platform/machine.h"

namespace platform {

namespace {

// Where the run-time errors raised inside the services report themselves; any stable value
// serves, and one per service tells them apart.
constexpr std::uint16_t kServiceSegment = 0x0000;
constexpr CodeAddress kAllocateAddress{kServiceSegment, 0x0010};
constexpr CodeAddress kFileSizeAddress{kServiceSegment, 0x0020};
constexpr CodeAddress kSeekAddress{kServiceSegment, 0x0030};
constexpr CodeAddress kReadAddress{kServiceSegment, 0x0040};
constexpr CodeAddress kCloseAddress{kServiceSegment, 0x0050};

// Speaker wiring: control word for channel 2, lobyte/hibyte, mode 3 (square wave), binary.
constexpr std::uint8_t kChannel2SquareWave = 0xB6;
constexpr std::uint8_t kSpeakerBits = 0x03;  // timer 2 gate, speaker data
// The timer's input is 14.31818 MHz / 12 = 1193181.67 Hz: DOS programs divide the truncated
// 1193181, as this does, while the timer model rounds it to 1193182.
constexpr std::uint32_t kTimerInputHz = 1193181;

// The null check guards the dereference: `RunTimeError` never returns.
HostFile& OpenFileOrFail(DosFile& file, CodeAddress where) {
  HostFile* host = TheMachine().Files().Get(file.handle);
  if (host == nullptr) RunTimeError(run_time_error::kFileNotOpen, where);
  return *host;
}

}  // namespace

// With several bits in the mask, this wait ends as soon as one of them is set, while the other
// ends only when all are clear.
std::uint8_t WaitWhilePortBitClear(std::uint16_t port, std::uint8_t mask) {
  return TheMachine().WaitWhilePortBits(port, mask, false);
}
std::uint8_t WaitWhilePortBitSet(std::uint16_t port, std::uint8_t mask) {
  return TheMachine().WaitWhilePortBits(port, mask, true);
}

void DisableInterrupts() { TheMachine().ClearInterruptFlag(); }
void EnableInterrupts() { TheMachine().SetInterruptFlag(); }

std::uint8_t* DisplayWindow() { return TheMachine().DisplayWindow(); }

void BiosSetVideoMode(std::uint8_t mode) { TheMachine().SetVideoMode(mode); }
void BiosSetColorBlock(std::uint16_t first, std::uint16_t count, const std::uint8_t* rgb) {
  TheMachine().SetColorBlock(first, count, rgb);
}

// A rate of 18 or less returns before any port is touched, so a tone already sounding goes on.
void StartTone(std::uint16_t hz) {
  // Below 19 Hz the divisor would not fit the counter's 16 bits.
  if (hz <= 18) return;
  // For 440 Hz: 1193181 / 440 gives 2711, or 0A97h, sent as 97h and then 0Ah. The lowest rate let
  // through, 19 Hz, gives 62799, which still fits.
  const std::uint16_t divisor = static_cast<std::uint16_t>(kTimerInputHz / hz);
  PortOut(PitSpeaker::kControl, kChannel2SquareWave);
  // Low byte first, the order that the control word has just set.
  PortOut(PitSpeaker::kChannel2, static_cast<std::uint8_t>(divisor & 0xFF));
  PortOut(PitSpeaker::kChannel2, static_cast<std::uint8_t>(divisor >> 8));
  // Read first, so that the port's other bits keep their values.
  const std::uint8_t portB = PortIn(PitSpeaker::kSystemControl);
  PortOut(PitSpeaker::kSystemControl, portB | kSpeakerBits);
}

void StopTone() {
  const std::uint8_t portB = PortIn(PitSpeaker::kSystemControl);
  PortOut(PitSpeaker::kSystemControl, portB & ~kSpeakerBits);
}

void Delay(std::uint16_t ms) { TheMachine().Delay(ms); }

std::uint16_t DosOpen(DosFile& file, std::string_view name, DosAccess access) {
  std::uint16_t handle = 0;
  const std::uint16_t code = TheMachine().Files().Open(name, access, handle);
  // A failed open leaves the handle as it was.
  if (code == dos_error::kNone) file.handle = handle;
  return code;
}

std::uint32_t DosFileSize(DosFile& file) {
  std::uint32_t size = 0;
  const std::uint16_t code = OpenFileOrFail(file, kFileSizeAddress).Size(size);
  if (code != dos_error::kNone) RunTimeError(code, kFileSizeAddress);
  return size;
}

void DosSeek(DosFile& file, std::uint32_t position) {
  const std::uint16_t code = OpenFileOrFail(file, kSeekAddress).Seek(position);
  if (code != dos_error::kNone) RunTimeError(code, kSeekAddress);
}

std::uint16_t DosBlockReadCount(DosFile& file, void* buffer, std::uint16_t count) {
  std::uint16_t delivered = 0;
  const std::uint16_t code = OpenFileOrFail(file, kReadAddress).Read(buffer, count, delivered);
  if (code != dos_error::kNone) RunTimeError(code, kReadAddress);
  return delivered;
}

void BlockRead(DosFile& file, void* buffer, std::uint16_t count) {
  // Whatever did arrive is already in the buffer when error 100 is raised. A count of 0 always
  // passes.
  if (DosBlockReadCount(file, buffer, count) < count) {
    RunTimeError(run_time_error::kShortRead, kReadAddress);
  }
}

void DosClose(DosFile& file) {
  // Called only for its check: a file that is not open ends here with error 103.
  OpenFileOrFail(file, kCloseAddress);
  const std::uint16_t code = TheMachine().Files().Close(file.handle);
  // Cleared before the code is looked at, since the error throws: the variable counts as closed
  // even when the close failed.
  file.handle = 0;
  if (code != dos_error::kNone) RunTimeError(code, kCloseAddress);
}

void ConsoleWrite(std::string_view text) { TheMachine().ConsoleWrite(text); }
void ConsoleLineEnd() { TheMachine().ConsoleWrite("\r\n"); }

std::uint8_t* DosAllocate(std::uint16_t bytes) {
  std::uint8_t* block = TheMachine().Heap().Allocate(bytes);
  if (block == nullptr) RunTimeError(run_time_error::kHeapOverflow, kAllocateAddress);
  return block;
}

void EndProgram(std::uint8_t code) { TheMachine().End(code); }

void RunTimeError(std::uint16_t code, CodeAddress where) {
  char line[48];
  // The longest line, with code 65535, takes 33 characters and the terminator, so 48 bytes hold
  // any.
  std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.", static_cast<unsigned>(code),
                static_cast<unsigned>(where.segment), static_cast<unsigned>(where.offset));
  ConsoleWrite(line);
  ConsoleLineEnd();
  // The exit code keeps only the low byte: 203 passes whole, 256 would become 0.
  EndProgram(static_cast<std::uint8_t>(code));
}

}  // namespace platform
