#include "host/core/key_spacing.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/machine.h"

namespace {

using platform::Micros;

struct Arrivals : platform::MachineListener {
  std::vector<std::pair<Micros, int>> keys;
  void OnKey(Micros t, std::uint8_t code) override { keys.emplace_back(t, code); }
};

TEST(KeySpacing, BytesOfOneMomentFollowEachOtherAByteTimeApart) {
  platform::Machine m;
  Arrivals arrivals;
  m.AddListener(&arrivals);
  host::KeySpacing spacing;
  struct Send {
    Micros at;
    std::uint8_t code;
    Micros reaches;
  };
  // Gray Left down, then Left Shift down at the same moment; a byte asked for later than the
  // line is busy; one asked for before the last byte went, which waits its turn.
  for (const Send s : {Send{5000, 0xE0, 5000}, Send{5000, 0x4B, 6000}, Send{5000, 0x2A, 7000},
                       Send{20000, 0xAA, 20000}, Send{10000, 0x01, 21000}}) {
    EXPECT_EQ(spacing.Send(m, s.at, s.code), s.reaches) << std::hex << int{s.code};
  }
  m.Delay(30);
  const std::vector<std::pair<Micros, int>> expect = {
      {5000, 0xE0}, {6000, 0x4B}, {7000, 0x2A}, {20000, 0xAA}, {21000, 0x01}};
  EXPECT_EQ(arrivals.keys, expect);
}

}  // namespace
