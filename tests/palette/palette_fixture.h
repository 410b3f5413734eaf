#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/dos/file_system.h"
#include "platform/hardware/crt_timing.h"
#include "platform/machine.h"
#include "platform/services.h"

namespace palette_test {

using platform::Micros;
using Rgb = platform::VgaDac::Rgb;
using Table = platform::VgaDac::Table;
namespace crt = platform::crt;

// No device answers here; a read only lets one microsecond pass.
constexpr std::uint16_t kIdlePort = 0x80;

// What the display shows at every retrace start: the time and all 256 colours.
struct RetraceLog : platform::MachineListener {
  std::vector<Micros> times;
  std::vector<Table> frames;
  void OnRetraceStart(Micros t, const platform::Machine& m) override {
    times.push_back(t);
    frames.push_back(m.Dac().Registers());
  }
  void Clear() {
    times.clear();
    frames.clear();
  }
};

// The interrupt flag at every microsecond, which is the flag at each port access made then.
struct FlagTrace : platform::Pacer {
  std::map<Micros, bool> enabled;
  void Pace(Micros t, platform::Machine& m) override { enabled[t] = m.InterruptsEnabled(); }
};

class PaletteTest : public ::testing::Test {
 protected:
  PaletteTest() { m.AddListener(&log); }

  Rgb Reg(int i) const { return m.Dac().Registers()[i]; }
  const Table& Registers() const { return m.Dac().Registers(); }

  // Moves the virtual clock to exactly t, touching no device that the palette unit uses.
  void AdvanceTo(Micros t) {
    ASSERT_GE(t, m.Now());
    platform::Delay(static_cast<std::uint16_t>((t - m.Now()) / 1000));
    while (m.Now() < t) platform::PortIn(kIdlePort);
    ASSERT_EQ(m.Now(), t);
  }

  // Neighbouring registers differ, and every component value from 0 to 63 occurs.
  static Table Pattern(int seed) {
    Table t{};
    for (int i = 0; i < 256; ++i) {
      const int red = (i + seed) % 64;
      t[i] = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>((i * 7 + seed) % 64),
              static_cast<std::uint8_t>(63 - red)};
    }
    return t;
  }

  static std::vector<std::uint8_t> Bytes(const Table& t) {
    std::vector<std::uint8_t> bytes;
    for (const Rgb& c : t) bytes.insert(bytes.end(), c.begin(), c.end());
    return bytes;
  }

  platform::MemoryFileSystem fs;
  RetraceLog log;
  platform::Machine m{{.files = &fs}};
  platform::MachineScope scope{m};
};

}  // namespace palette_test
