#include <gtest/gtest.h>

#include "platform/hardware/crt_timing.h"
#include "platform/hardware/input_status.h"
#include "platform/machine.h"
#include "platform/services.h"

namespace {

using platform::Machine;
using platform::Micros;
namespace crt = platform::crt;

constexpr std::uint16_t kReadIndex = 0x3C7;
constexpr std::uint16_t kWriteIndex = 0x3C8;
constexpr std::uint16_t kData = 0x3C9;
constexpr std::uint16_t kStatus = 0x3DA;

class VgaTest : public ::testing::Test {
 protected:
  Machine m;
  platform::MachineScope scope{m};

  std::array<std::uint8_t, 3> Reg(int i) const { return m.Dac().Registers()[i]; }
  void WriteData(std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t v : values) m.Out(kData, v);
  }
};

TEST_F(VgaTest, WritesAdvanceToTheNextRegisterAfterEveryThirdByteAndWrapAt255) {
  m.Out(kWriteIndex, 254);
  WriteData({1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(Reg(254), (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(Reg(255), (std::array<std::uint8_t, 3>{4, 5, 6}));
  EXPECT_EQ(Reg(0), (std::array<std::uint8_t, 3>{7, 8, 9}));
  EXPECT_EQ(m.In(kWriteIndex), 1);
}

TEST_F(VgaTest, ComponentsKeepSixBits) {
  m.Out(kWriteIndex, 10);
  WriteData({0xFF, 0x40, 0x7F});
  EXPECT_EQ(Reg(10), (std::array<std::uint8_t, 3>{63, 0, 63}));
}

TEST_F(VgaTest, ARegisterChangesOnlyWhenItsBlueArrives) {
  const auto before = Reg(5);
  m.Out(kWriteIndex, 5);
  m.Out(kData, 1);
  m.Out(kData, 2);
  EXPECT_EQ(Reg(5), before);
  m.Out(kData, 3);
  EXPECT_EQ(Reg(5), (std::array<std::uint8_t, 3>{1, 2, 3}));
}

TEST_F(VgaTest, ReadAndWriteIndicesAreSeparate) {
  m.Out(kWriteIndex, 100);
  WriteData({11, 12, 13, 21, 22, 23});
  m.Out(kReadIndex, 100);
  EXPECT_EQ(m.In(kReadIndex), 3);  // the DAC reports read mode
  EXPECT_EQ(m.In(kData), 11);
  EXPECT_EQ(m.In(kData), 12);
  EXPECT_EQ(m.In(kData), 13);
  EXPECT_EQ(m.In(kData), 21);  // reads moved on to register 101
  // Setting the read index did not move the write index: writing goes on at 102.
  WriteData({31, 32, 33});
  EXPECT_EQ(Reg(102), (std::array<std::uint8_t, 3>{31, 32, 33}));
}

TEST_F(VgaTest, ModeSetClearsTheWindowAndLoadsTheModesColours) {
  platform::DisplayWindow()[0] = 7;
  platform::DisplayWindow()[65535] = 9;
  m.Out(kWriteIndex, 1);
  WriteData({5, 5, 5});
  EXPECT_EQ(m.VideoMode(), 0x03);
  platform::BiosSetVideoMode(0x13);
  EXPECT_EQ(m.VideoMode(), 0x13);
  EXPECT_EQ(platform::DisplayWindow()[0], 0);
  EXPECT_EQ(platform::DisplayWindow()[65535], 0);
  EXPECT_EQ(Reg(1), (std::array<std::uint8_t, 3>{0, 0, 42}));   // blue
  EXPECT_EQ(Reg(6), (std::array<std::uint8_t, 3>{42, 21, 0}));  // brown
  EXPECT_EQ(Reg(31), (std::array<std::uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(Reg(32), (std::array<std::uint8_t, 3>{0, 0, 63}));
  EXPECT_EQ(Reg(255), (std::array<std::uint8_t, 3>{0, 0, 0}));
  // Bit 7 keeps the memory.
  platform::DisplayWindow()[123] = 4;
  platform::BiosSetVideoMode(0x93);
  EXPECT_EQ(platform::DisplayWindow()[123], 4);
}

TEST_F(VgaTest, BiosColorBlockSetsARunWithoutTakingTime) {
  const std::uint8_t rgb[6] = {1, 2, 3, 0x44, 5, 6};
  const Micros before = m.Now();
  platform::BiosSetColorBlock(254, 2, rgb);
  EXPECT_EQ(m.Now(), before);
  EXPECT_EQ(Reg(254), (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(Reg(255), (std::array<std::uint8_t, 3>{4, 5, 6}));
}

struct StatusCase {
  std::uint32_t line;
  std::uint32_t dot;
  std::uint8_t status;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << "line " << c.line << " dot " << c.dot << ": status " << int(c.status);
}

class StatusBits : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusBits, FollowTheRaster) {
  const auto c = GetParam();
  const std::uint64_t frame = 3 * crt::kDotsPerFrame;
  EXPECT_EQ(crt::StatusAtDot(frame + c.line * crt::kDotsPerLine + c.dot), c.status)
      << "line " << c.line << " dot " << c.dot;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StatusBits,
    ::testing::Values(StatusCase{0, 0, 0}, StatusCase{0, 639, 0}, StatusCase{0, 640, 1},
                      StatusCase{399, 100, 0}, StatusCase{399, 700, 1}, StatusCase{400, 0, 1},
                      StatusCase{411, 799, 1}, StatusCase{412, 0, 9}, StatusCase{413, 799, 9},
                      StatusCase{414, 0, 1}, StatusCase{448, 799, 1}),
    [](const auto& test) {
      return "Line" + std::to_string(test.param.line) + "Dot" + std::to_string(test.param.dot);
    });

TEST(CrtTiming, FramesLastAbout14268MicrosAndTheFirstBeginsAtZero) {
  EXPECT_EQ(crt::StatusAt(0), 0);
  const Micros first = crt::RetraceStartOfFrame(0);
  EXPECT_NEAR(static_cast<double>(first), 412 * 31.777, 2.0);
  for (int f = 1; f < 500; ++f) {
    const Micros gap = crt::RetraceStartOfFrame(f) - crt::RetraceStartOfFrame(f - 1);
    EXPECT_TRUE(gap == 14268 || gap == 14269) << gap;
  }
  // 70.086 frames a second over a long run.
  const double hz = 70000.0 / (crt::RetraceStartOfFrame(70000) - first) * 1e6;
  EXPECT_NEAR(hz, 70.086, 0.001);
}

TEST(CrtTiming, NextChangeIsTheFirstMicrosecondThatReadsDifferently) {
  // Brute force over two frames: the shortcut must agree with a scan one microsecond at a time.
  for (Micros t = 0; t < 2 * 14270; t += 7) {
    const Micros next = crt::NextStatusChange(t);
    ASSERT_NE(crt::StatusAt(next), crt::StatusAt(t)) << t;
    for (Micros u = t; u < next; u += 1 + (next - t) / 64) {
      ASSERT_EQ(crt::StatusAt(u), crt::StatusAt(t)) << t << " " << u;
    }
    ASSERT_EQ(crt::StatusAt(next - 1), crt::StatusAt(t)) << t;
  }
}

// A wait for the start of the retrace, as the palette code writes it.
Micros WaitForRetraceStart(Machine& m) {
  while (m.In(kStatus) & crt::kVerticalRetrace) {
  }
  while (!(m.In(kStatus) & crt::kVerticalRetrace)) {
  }
  return m.Now();
}

TEST_F(VgaTest, ARetraceWaitReturnsOncePerFrame) {
  Micros last = WaitForRetraceStart(m);
  EXPECT_EQ(crt::StatusAt(last - 1) & crt::kVerticalRetrace, crt::kVerticalRetrace);
  for (int i = 0; i < 100; ++i) {
    const Micros now = WaitForRetraceStart(m);
    EXPECT_NEAR(static_cast<double>(now - last), 14268.0, 1.5);
    last = now;
  }
}

TEST(StatusPolling, RunsOfPollsCostWhatTheyWouldOneByOne) {
  // The machine answers a run of identical status reads in one step. Whatever the loop waits
  // for, it must leave at the very microsecond a one-by-one poll would.
  struct Wait {
    std::uint8_t mask;
    bool untilSet;
  };
  for (const Wait w : {Wait{8, true}, Wait{8, false}, Wait{1, true}, Wait{1, false}}) {
    Machine m;
    Micros t = 0;
    for (int round = 0; round < 300; ++round) {
      // Reference: the first microsecond at or after t whose status satisfies the wait; the
      // read at that microsecond is the last one, so the loop ends one microsecond later.
      Micros expect = t;
      while (((crt::StatusAt(expect) & w.mask) != 0) != w.untilSet) ++expect;
      while (((m.In(kStatus) & w.mask) != 0) != w.untilSet) {
      }
      ASSERT_EQ(m.Now(), expect + 1) << "mask " << int{w.mask} << " round " << round;
      // A few other accesses in between, as real code has.
      m.Out(0x80, 0);
      t = m.Now();
    }
  }
}

TEST(StatusPolling, EventsInsideASkippedRunKeepTheirOwnTimes) {
  struct Recorder : platform::MachineListener {
    std::vector<Micros> retraces;
    std::vector<Micros> keys;
    void OnRetraceStart(Micros t, const Machine&) override { retraces.push_back(t); }
    void OnKey(Micros t, std::uint8_t) override { keys.push_back(t); }
  } rec;
  Machine m;
  m.AddListener(&rec);
  m.ScheduleKey(5000, 0x2A);
  m.ScheduleKey(13000, 0xAA);
  // Poll for the end of the first retrace: the skip jumps across the key times and the
  // retrace start.
  while (!(m.In(kStatus) & 8)) {
  }
  while (m.In(kStatus) & 8) {
  }
  EXPECT_EQ(rec.keys, (std::vector<Micros>{5000, 13000}));
  ASSERT_EQ(rec.retraces.size(), 1u);
  EXPECT_EQ(rec.retraces[0], crt::RetraceStartOfFrame(0));
  EXPECT_EQ(m.In(0x60), 0xAA);
}

}  // namespace

namespace {

TEST(StatusCursor, AgreesWithTheRasterFormulaWhereverReadsGo) {
  // Steps of every size: single microseconds, the width of a blank, whole frames and beyond,
  // and frames late in a long run where the rounding of frame starts has drifted.
  for (const platform::Micros origin :
       {platform::Micros{0}, platform::Micros{359200} * 25175 / 25}) {
    platform::StatusCursor cursor;
    platform::Micros t = origin;
    std::uint64_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      const int kind = static_cast<int>((x >> 60) & 7);
      t += kind < 4    ? 1
           : kind < 6  ? (x >> 40) % 40
           : kind == 6 ? (x >> 40) % 20000
                       : (x >> 40) % 600000;
      ASSERT_EQ(cursor.At(t), crt::StatusAt(t)) << t;
      ASSERT_EQ(cursor.End(), crt::NextStatusChange(t)) << t;
    }
  }
}

}  // namespace
