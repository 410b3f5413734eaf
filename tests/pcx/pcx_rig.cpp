/*
 * Builds PCX files in memory, runs loader calls against a virtual machine and checks what they
 * left behind. A picture is turned into a header, encoded rows and a trailer, joined in one byte
 * vector. The rig fills the window, the palette and the registers with known values, and a call
 * run on it yields an Outcome, either in this process or in a forked child whose state is piped
 * back into the same rig. The checks at the end compare that state with the start values or with a
 * computed window, so they expect a rig that no earlier call has changed.
 */
#include "tests/pcx/pcx_rig.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "pcx/pcx.h"

namespace pcx_test {

namespace {

// The two top bits mark a run and the six low bits hold its length, hence the limit of 63. A run
// of five starts with C5h.
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr int kMaxRun = 63;
constexpr int kScreenWidth = 320;

// Low byte first, whatever the host's byte order: 320 is stored as 40h, 01h.
void PutWord(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A write to a pipe may take only part of the data, so this loops until all is sent. On failure it
// ends the whole process at once, so it belongs only in the forked child.
void WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) ::_exit(3);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The order matters: once the user id is given up, the process may no longer change its groups.
// The result is false if any step is refused, as it is when the tests do not run with the needed
// privileges.
bool DropToUnprivilegedUser() {
  uid_t uid = 65534;
  gid_t gid = 65534;
  if (const passwd* nobody = ::getpwnam("nobody")) {
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

}  // namespace

Bytes Header(const HeaderFields& fields) {
  Bytes bytes(128, 0);
  bytes[0] = fields.manufacturer;
  bytes[1] = fields.version;
  bytes[2] = 1;  // run-length encoded
  bytes[3] = fields.bitsPerPixel;
  // XMax is the last column, so 320 bytes per line give 319. With 0 bytes per line it wraps to
  // 65535.
  PutWord(bytes, 8, static_cast<std::uint16_t>(fields.bytesPerLine - 1));  // XMax
  PutWord(bytes, 10, fields.yMax);
  PutWord(bytes, 12, 72);
  PutWord(bytes, 14, 72);
  bytes[65] = fields.nPlanes;
  PutWord(bytes, 66, fields.bytesPerLine);
  PutWord(bytes, 68, 1);  // colour
  return bytes;
}

// Each pass emits one packet. The pixels 5, 5, 5, C1h become C3h 05h C1h C1h, and 64 pixels of
// colour 5 split into a run of 63 and a single byte. A count of 0 gives no bytes.
Bytes EncodeRow(const std::uint8_t* pixels, std::size_t count) {
  Bytes out;
  std::size_t i = 0;
  while (i < count) {
    std::size_t run = 1;
    while (i + run < count && run < kMaxRun && pixels[i + run] == pixels[i]) ++run;
    // A lone colour from C0h up would be read back as a run length, so it needs a run byte of its
    // own.
    if (run > 1 || pixels[i] >= kRunFlag) {
      out.push_back(static_cast<std::uint8_t>(kRunFlag | run));
    }
    out.push_back(pixels[i]);
    i += run;
  }
  return out;
}

Bytes Trailer(const std::array<std::uint8_t, 768>& rgb, std::uint8_t marker) {
  Bytes bytes(1 + rgb.size());
  bytes[0] = marker;
  std::copy(rgb.begin(), rgb.end(), bytes.begin() + 1);
  return bytes;
}

Bytes Trailer() { return Trailer(std::array<std::uint8_t, 768>{}); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Small pictures stay low: 8 by 3 reaches at most 7 * 7 + 2 * 13 = 75. Colours from C0h up need a
// larger picture.
Picture TestPicture(std::uint16_t width, std::uint16_t height) {
  Picture picture{width, height, Bytes(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Bands of six equal pixels on the left, busy detail on the right.
      const int value = x < width / 2 ? (x / 6 + y / 4) * 9 : x * 7 + y * 13;
      picture.pixels[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>(value & 0xFF);
    }
  }
  return picture;
}

// The height must be at least 1, since YMax is the height less one and would wrap to 65535. Each
// row is encoded on its own, which keeps runs from crossing row ends.
Bytes PcxFile(const Picture& picture, const Bytes& trailer) {
  Bytes file = Header(
      {.yMax = static_cast<std::uint16_t>(picture.height - 1), .bytesPerLine = picture.width});
  for (int y = 0; y < picture.height; ++y) {
    const Bytes row =
        EncodeRow(&picture.pixels[static_cast<std::size_t>(y) * picture.width], picture.width);
    file.insert(file.end(), row.begin(), row.end());
  }
  file.insert(file.end(), trailer.begin(), trailer.end());
  return file;
}

std::vector<std::uint8_t> WindowAfterDraw(const Picture& picture, int drawWidth, int drawHeight,
                                          std::int16_t x, std::int16_t y, std::uint8_t background) {
  std::vector<std::uint8_t> window(platform::Machine::kDisplayWindowBytes, background);
  // The draw size must not exceed the picture, because At does not check its indexes.
  for (int row = 0; row < drawHeight; ++row) {
    for (int column = 0; column < drawWidth; ++column) {
      const long offset = static_cast<long>(x + column) + kScreenWidth * static_cast<long>(y + row);
      // The remainder of a negative number is negative in C++, so 64 KiB is added before the
      // second modulo. Position (-1, 0) gives offset 65535, and (0, 205) gives 65600, which wraps
      // to 64.
      const auto wrapped = static_cast<std::size_t>(((offset % 65536) + 65536) % 65536);
      window[wrapped] = picture.At(column, row);
    }
  }
  return window;
}

Rig::Rig(platform::FileSystem& files) : machine_({.files = &files}), scope_(machine_) {
  palette.fill(kPaletteFill);
  std::fill_n(machine_.DisplayWindow(), platform::Machine::kDisplayWindowBytes, kBackground);
  machine_.Dac().Load(StartRegisters());
  machine_.AddListener(this);
}

// All values stay within 0 to 63, and register 10 is 10, 51, 53. Red and blue always add up to 63,
// so no register starts out grey and a grey palette differs from every one.
platform::VgaDac::Table Rig::StartRegisters() {
  platform::VgaDac::Table table{};
  for (int i = 0; i < 256; ++i) {
    table[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i * 5 + 1) % 64),
                static_cast<std::uint8_t>(63 - i % 64)};
  }
  return table;
}

// Clears the console text first, so the outcome holds only what this call printed. The window,
// palette and registers are not reset between calls. Only ProgramEnd is caught; other exceptions
// pass through to the test.
Outcome Rig::Run(const std::function<void()>& call) {
  console_.clear();
  try {
    call();
    return {false, 0, console_};
  } catch (const platform::ProgramEnd& end) {
    return {true, end.code, console_};
  }
}

std::vector<std::uint8_t> Rig::WindowBytes() const {
  const std::uint8_t* window = machine_.DisplayWindow();
  return {window, window + platform::Machine::kDisplayWindowBytes};
}

// The child sends a start byte, then the outcome, window, palette and registers as raw memory. The
// parent must take them in the same order and sizes. Raw layouts are enough because both sides are
// the same program.
Rig::ChildOutcome Rig::RunInChild(const std::function<void()>& call, bool unprivileged,
                                  unsigned timeLimitSeconds) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(pipeEnds[0]);
    // Sent before the call runs, so the parent can tell a refused change of user from a failure in
    // the call.
    const std::uint8_t started = !unprivileged || DropToUnprivilegedUser() ? 1 : 0;
    WriteAll(pipeEnds[1], &started, 1);
    if (started == 1) {
      ::alarm(timeLimitSeconds);
      const Outcome outcome = Run(call);
      const std::uint8_t ended = outcome.ended ? 1 : 0;
      const auto consoleBytes = static_cast<std::uint32_t>(outcome.console.size());
      WriteAll(pipeEnds[1], &ended, 1);
      WriteAll(pipeEnds[1], &outcome.exitCode, 1);
      WriteAll(pipeEnds[1], &consoleBytes, sizeof consoleBytes);
      WriteAll(pipeEnds[1], outcome.console.data(), consoleBytes);
      WriteAll(pipeEnds[1], machine_.DisplayWindow(), platform::Machine::kDisplayWindowBytes);
      WriteAll(pipeEnds[1], palette.data(), palette.size());
      WriteAll(pipeEnds[1], machine_.Dac().Registers().data(), sizeof(platform::VgaDac::Table));
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  // The reply is read to its end before waiting for the child. It can exceed what a pipe holds, so
  // waiting first could leave both processes blocked.
  std::string reply;
  char chunk[65536];
  ssize_t n = 0;
  while ((n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0) reply.append(chunk, n);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);

  ChildOutcome result;
  // Tested before the reply, which may be cut short when a signal kills the child. SIGALRM is the
  // time limit running out. The parent's rig keeps its state in this case.
  if (WIFSIGNALED(status)) {
    result.end = WTERMSIG(status) == SIGALRM ? ChildEnd::kTimedOut : ChildEnd::kCrashed;
    return result;
  }
  // Without a single byte the result keeps its default, kCrashed.
  if (reply.empty()) return result;
  if (reply[0] != 1) {
    result.end = ChildEnd::kNoUserChange;
    return result;
  }
  std::size_t at = 1;
  // Copies the next piece and moves on, and throws if the child sent less than expected.
  auto take = [&](void* out, std::size_t size) {
    if (at + size > reply.size()) throw std::runtime_error("short reply from the child");
    std::memcpy(out, reply.data() + at, size);
    at += size;
  };
  Outcome& outcome = result.outcome;
  std::uint8_t ended = 0;
  std::uint32_t consoleBytes = 0;
  take(&ended, 1);
  take(&outcome.exitCode, 1);
  take(&consoleBytes, sizeof consoleBytes);
  outcome.ended = ended == 1;
  outcome.console.resize(consoleBytes);
  take(outcome.console.data(), consoleBytes);
  // Written into the parent's own machine, so the usual checks work as if the call had run here.
  // The console text is returned only in the outcome.
  take(machine_.DisplayWindow(), platform::Machine::kDisplayWindowBytes);
  take(palette.data(), palette.size());
  platform::VgaDac::Table registers{};
  take(registers.data(), sizeof registers);
  machine_.Dac().Load(registers);
  result.end = ChildEnd::kFinished;
  return result;
}

// The name is copied into the returned function but the rig is held by reference, so the rig must
// outlive it.
std::function<void()> Call(Operation op, const std::string& name, Rig& rig) {
  if (op == Operation::kLoadPalette) {
    // apply true, so that a register written too early would show.
    return [name, &rig] { pcx::LoadPcxPalette(name, true, rig.palette); };
  }
  return [name] { pcx::DrawPcx(name, 0, 0); };
}

std::string OperationName(Operation op) {
  return op == Operation::kLoadPalette ? "LoadPcxPalette" : "DrawPcx";
}

void PrintTo(Operation op, std::ostream* out) { *out << OperationName(op); }

std::string Message(const std::string& line) { return line + "\r\n\r\n"; }

::testing::AssertionResult IsRunTimeError(const std::string& console, int code) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", code);
  const std::string head(prefix);
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  // The 12 characters after the head are nine for the address, as in 0000:1234, and three for the
  // full stop and line end. Checking the length first keeps the indexing below in range.
  bool ok = console.size() == head.size() + 12 && console.compare(0, head.size(), head) == 0;
  for (std::size_t i = 0; ok && i < 9; ++i) {
    const char c = console[head.size() + i];
    ok = i == 4 ? c == ':' : hex(c);
  }
  ok = ok && console.compare(head.size() + 9, 3, ".\r\n") == 0;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "not a run-time error " << code << " report: \"" << console << "\"";
}

// A call that returned normally fails here too: its exit code is 0, which matches neither
// kFatalExit nor a run-time error number.
void ExpectReport(const Outcome& outcome, const std::string& message, int runTimeError) {
  if (runTimeError == 0) {
    EXPECT_EQ(outcome.console, Message(message));
    EXPECT_EQ(outcome.exitCode, kFatalExit);
  } else {
    EXPECT_TRUE(IsRunTimeError(outcome.console, runTimeError));
    EXPECT_EQ(outcome.exitCode, runTimeError);
  }
}

// Also works after RunInChild has finished, since that copies the child's state into this rig.
void ExpectNothingWritten(Rig& rig) {
  const std::vector<std::uint8_t> window = rig.WindowBytes();
  EXPECT_EQ(std::count(window.begin(), window.end(), Rig::kBackground),
            static_cast<long>(window.size()))
      << "the display window was written";
  EXPECT_EQ(std::count(rig.palette.begin(), rig.palette.end(), Rig::kPaletteFill), 768)
      << "the palette was written";
  EXPECT_EQ(rig.Registers(), Rig::StartRegisters()) << "the colour registers were written";
}

namespace {

// Shared by the file and its check, so that both describe the same picture.
Picture ReadOnlyCheckPicture() { return TestPicture(12, 5); }

}  // namespace

Bytes ReadOnlyCheckFile() {
  std::array<std::uint8_t, 768> rgb{};
  // One value for every byte: 200 / 4 = 50 is what the check expects in the palette.
  rgb.fill(200);
  return PcxFile(ReadOnlyCheckPicture(), Trailer(rgb));
}

// For a draw, the expected area is 11 by 4 of the 12 by 5 picture, the same numbers as XMax and
// YMax in its header; the last column and row stay background.
void ExpectReadOnlyCheckLoaded(const Rig& rig, Operation op, const Outcome& outcome) {
  EXPECT_FALSE(outcome.ended) << outcome.console;
  if (op == Operation::kDraw) {
    EXPECT_EQ(rig.WindowBytes(),
              WindowAfterDraw(ReadOnlyCheckPicture(), 11, 4, 0, 0, Rig::kBackground));
  } else {
    EXPECT_EQ(rig.palette[0], 50);
    EXPECT_EQ(rig.palette[767], 50);
  }
}

}  // namespace pcx_test
