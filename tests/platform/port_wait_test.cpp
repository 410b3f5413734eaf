/*
 * Checks that waiting on a port in one call gives the same last value, clock and events as reading
 * the port in a loop. Expected results come from the closed forms in crt, stepped by ReadOneByOne,
 * and from a second machine with quickPortWaits off. Later tests add keys, retrace starts, a pacer
 * and a power-off, and check the moment and order in which they are heard. A read at time t sees
 * the state of t and takes one microsecond, so a wait ended by that read returns with the clock at
 * t + 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/hardware/crt_timing.h"
#include "platform/machine.h"
#include "platform/services.h"

namespace {

using platform::Machine;
using platform::Micros;
namespace crt = platform::crt;

constexpr std::uint16_t kStatus = 0x3DA;
constexpr std::uint16_t kKeyboard = 0x60;
constexpr std::uint16_t kUnused = 0x80;

// Turns a raster position into a clock time by counting dots from the start of frame 0. The line
// is widened to 64 bits before the multiplication, so the product is not limited to 32 bits.
Micros Dot(std::uint64_t frame, std::uint32_t line, std::uint32_t dot = 0) {
  return crt::TimeOfDot(frame * crt::kDotsPerFrame + std::uint64_t{line} * crt::kDotsPerLine + dot);
}

// Moves the clock to t with an access to an unused port last, so no run of reads is under way.
void Reach(Machine& m, Micros t) {
  // Expects t not to be behind the clock. Whole milliseconds pass in delays, capped at 60000 to
  // fit the 16-bit argument, and the rest in port writes of a microsecond each: from 0 to 2500
  // that is Delay(2) and then 500 writes.
  while (t - m.Now() >= 1000)
    m.Delay(static_cast<std::uint16_t>(std::min<Micros>(60000, (t - m.Now()) / 1000)));
  while (m.Now() < t) m.Out(kUnused, 0);
}

struct Outcome {
  std::uint8_t value;
  Micros end;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{value " << int{o.value} << ", ends at " << o.end << "}";
}

// The loop read one microsecond at a time from the closed forms: the first read that fails the
// test is the last, and the loop is over a microsecond later.
Outcome ReadOneByOne(Micros t, std::uint8_t mask, bool whileSet) {
  while (((crt::StatusAt(t) & mask) != 0) == whileSet) ++t;
  return {crt::StatusAt(t), t + 1};
}

struct Wait {
  std::uint8_t mask;
  bool whileSet;
};

TEST(PortWait, EndsWhereTheReadsOneByOneWouldFromEveryEdgeOfTheRaster) {
  constexpr std::uint64_t kFrame = 5;
  const Micros retrace = Dot(kFrame, crt::kRetraceFirstLine);
  const Micros retraceEnd = Dot(kFrame, crt::kRetraceEndLine);
  const Micros nextFrame = Dot(kFrame + 1, 0);
  const Micros blank = Dot(kFrame, 100, crt::kVisibleDots);
  // The starts lie on the moments where the status changes and one microsecond to either side,
  // where a skip that lands one too early or too late would show.
  const Micros starts[] = {
      Dot(kFrame, 200, 300),  // inside a line's picture
      blank - 1,
      blank,
      blank + 1,
      Dot(kFrame, 101) - 1,
      Dot(kFrame, 399, 700),  // the last line's blank, just before the blank lines
      retrace - 1,
      retrace,
      retrace + 1,
      retraceEnd - 1,
      retraceEnd,
      retraceEnd + 1,
      nextFrame - 1,
      nextFrame,
  };
  // With mask 9 a wait counts the bits as set when either of them is, so a status of 1 already
  // ends {9, false}.
  const Wait waits[] = {{8, false}, {8, true}, {1, false}, {1, true}, {9, false}, {9, true}};
  for (const Micros start : starts) {
    for (const Wait w : waits) {
      // The clock cannot be turned back, so each start and wait pair gets a machine that begins at
      // zero.
      Machine m;
      Reach(m, start);
      const std::uint8_t value = m.WaitWhilePortBits(kStatus, w.mask, w.whileSet);
      EXPECT_EQ((Outcome{value, m.Now()}), ReadOneByOne(start, w.mask, w.whileSet))
          << "from " << start << ", mask " << int{w.mask}
          << (w.whileSet ? " while set" : " while clear");
    }
  }
}

TEST(PortWait, MixedWithSingleReadsAndOtherAccessesCostsWhatTheReadsThemselvesCost) {
  // The quick machine against one that reads every wait through the port, over a long mix of
  // waits, single status reads (which a following wait may repeat), other accesses and delays.
  Machine quick;
  Machine slow({.quickPortWaits = false});
  std::uint64_t x = 2024;
  for (int step = 0; step < 20000; ++step) {
    // A linear congruential step that wraps at 64 bits. The choices below use high bits because
    // the low bits of such a generator repeat after short periods; the fixed seed makes every run
    // take the same steps.
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    // Of the eight kinds, 0 to 3 wait, 4 and 5 read the status once, 6 writes to the unused port
    // and 7 delays by 0 to 2 ms.
    const int kind = static_cast<int>((x >> 60) % 8);
    const std::uint8_t mask = std::array<std::uint8_t, 3>{1, 8, 9}[(x >> 40) % 3];
    const bool whileSet = ((x >> 50) & 1) != 0;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    if (kind < 4) {
      a = quick.WaitWhilePortBits(kStatus, mask, whileSet);
      b = slow.WaitWhilePortBits(kStatus, mask, whileSet);
    } else if (kind < 6) {
      a = quick.In(kStatus);
      b = slow.In(kStatus);
    } else if (kind == 6) {
      quick.Out(kUnused, 0);
      slow.Out(kUnused, 0);
    } else {
      const auto ms = static_cast<std::uint16_t>((x >> 30) % 3);
      quick.Delay(ms);
      slow.Delay(ms);
    }
    // Writes and delays leave both values at 0, so for them this compares the clocks alone. It
    // stops at the first difference, since the clocks carry over and later steps would start from
    // different times.
    ASSERT_EQ((Outcome{a, quick.Now()}), (Outcome{b, slow.Now()})) << "step " << step;
  }
}

// Everything the outside hears during a run, with the clock as each call saw it.
struct Log : platform::MachineListener, platform::Pacer {
  // OnKey is handed no machine, so this must be set before the first key arrives for the clock to
  // be checked there.
  Machine* machine = nullptr;
  std::vector<std::pair<Micros, std::uint8_t>> keys;
  std::vector<Micros> retraces;
  std::vector<Micros> paces;
  void OnKey(Micros t, std::uint8_t code) override {
    EXPECT_EQ(machine->Now(), t);
    keys.emplace_back(t, code);
  }
  void OnRetraceStart(Micros t, const Machine& m) override {
    EXPECT_EQ(m.Now(), t);
    retraces.push_back(t);
  }
  void Pace(Micros t, Machine& m) override {
    EXPECT_EQ(m.Now(), t);
    paces.push_back(t);
  }
  // The machine pointer is left out: the two logs come from different machines, which are gone by
  // the time the logs are compared.
  bool operator==(const Log& o) const {
    return keys == o.keys && retraces == o.retraces && paces == o.paces;
  }
};

TEST(PortWait, KeysRetraceStartsAndThePacerInsideAWaitComeAtTheirOwnMoments) {
  const Micros retrace = crt::RetraceStartOfFrame(0);
  const Micros retraceEnd = Dot(0, crt::kRetraceEndLine);
  // Keys inside the first wait, at the very read that ends each wait, and just after.
  const std::vector<std::pair<Micros, std::uint8_t>> sent = {
      {5000, 0x2A}, {retrace, 0xAA}, {retraceEnd, 0x36}, {retraceEnd + 1, 0xB6}};
  std::vector<Log> logs;
  for (const bool quickWaits : {true, false}) {
    Machine m({.quickPortWaits = quickWaits});
    Log log;
    log.machine = &m;
    m.AddListener(&log);
    m.SetPacer(&log, 1000);
    for (const auto& [t, code] : sent) m.ScheduleKey(t, code);
    Reach(m, 1000);
    // The game's retrace wait: into the retrace, then out of it.
    EXPECT_EQ(m.WaitWhilePortBits(kStatus, crt::kVerticalRetrace, false), 9);
    // The read at the retrace's first microsecond is the one that ends the wait, and it costs a
    // microsecond of its own.
    EXPECT_EQ(m.Now(), retrace + 1);
    EXPECT_EQ(m.WaitWhilePortBits(kStatus, crt::kVerticalRetrace, true), 1);
    EXPECT_EQ(m.Now(), retraceEnd + 1);
    // The last key is due at retraceEnd + 1, where the clock has just arrived. It is not heard
    // until the next access, so the log still lacks it here.
    EXPECT_EQ(log.keys,
              (std::vector<std::pair<Micros, std::uint8_t>>(sent.begin(), sent.end() - 1)));
    // This read runs the event that is due before it looks at the port, so it already sees the new
    // key.
    EXPECT_EQ(m.In(kKeyboard), 0xB6);
    EXPECT_EQ(log.keys, sent);
    EXPECT_EQ(log.retraces, std::vector<Micros>{retrace});
    std::vector<Micros> paces;
    // The pacer is due at every multiple of 1000 from 1000 on, including those that fall inside
    // the two waits.
    for (Micros t = 1000; t <= retraceEnd + 1; t += 1000) paces.push_back(t);
    EXPECT_EQ(log.paces, paces);
    logs.push_back(log);
  }
  EXPECT_TRUE(logs[0] == logs[1]);
}

TEST(PortWait, EventsDueAtTheSameMicrosecondRunPowerOffThenKeyThenRetraceThenPace) {
  const Micros retrace = crt::RetraceStartOfFrame(0);
  // Everything heard, in order; each at the retrace's start.
  struct Order : platform::MachineListener, platform::Pacer {
    Micros at = 0;
    // Makes Pace press a key at the shared microsecond, which must still be heard at that same
    // time, after the pace.
    bool pressFromThePacer = false;
    std::vector<std::string> heard;
    void OnKey(Micros t, std::uint8_t code) override {
      EXPECT_EQ(t, at);
      heard.push_back("key " + std::to_string(code));
    }
    void OnRetraceStart(Micros t, const Machine&) override {
      EXPECT_EQ(t, at);
      heard.push_back("retrace");
    }
    void Pace(Micros t, Machine& m) override {
      EXPECT_EQ(t, at);
      heard.push_back("pace");
      if (pressFromThePacer) m.PressKey(0x36);
    }
  };
  struct Case {
    const char* name;
    bool powerOff;
    bool pressFromThePacer;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"key, retrace and pace", false, false, {"key 42", "retrace", "pace"}},
      {"and a key the pacer sends then", false, true, {"key 42", "retrace", "pace", "key 54"}},
      {"and a power-off", true, false, {}},
  };
  // Inside this test the enum hides the function Reach. Its values are the three ways of getting
  // the clock across the retrace's start: a delay, a wait answered in one step, and a wait read by
  // read.
  enum class Reach { kDelay, kQuickWait, kReadByRead };
  for (const Reach reach : {Reach::kDelay, Reach::kQuickWait, Reach::kReadByRead}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", reached by " << static_cast<int>(reach));
      Machine m({.quickPortWaits = reach != Reach::kReadByRead});
      Order order;
      order.at = retrace;
      order.pressFromThePacer = c.pressFromThePacer;
      m.AddListener(&order);
      // With the retrace's start as the interval, the first pace falls exactly there and the
      // second lies beyond the end of the run.
      m.SetPacer(&order, retrace);
      m.ScheduleKey(retrace, 0x2A);
      if (c.powerOff) m.PowerOffAt(retrace, 3);
      try {
        if (reach == Reach::kDelay) {
          // Rounded up past the retrace's start, so that the moment lies inside the delay: a start
          // at 13092 would give 14 ms.
          m.Delay(static_cast<std::uint16_t>(retrace / 1000 + 1));
        } else {
          m.WaitWhilePortBits(kStatus, crt::kVerticalRetrace, false);
        }
        EXPECT_FALSE(c.powerOff) << "the run outlived its power";
      } catch (const platform::PowerOff& off) {
        EXPECT_TRUE(c.powerOff);
        EXPECT_EQ(off.status, 3);
        EXPECT_EQ(m.Now(), retrace);
      }
      // Codes are logged in decimal, 0x2A as 42 and 0x36 as 54. With a power-off nothing is heard,
      // because it goes ahead of the other events of its microsecond.
      EXPECT_EQ(order.heard, c.heard);
    }
  }
}

TEST(PortWait, PowerOffDuringAWaitStopsItAtThatMoment) {
  const Micros retrace = crt::RetraceStartOfFrame(0);
  struct Case {
    Micros at;
    bool stopsTheWait;
  };
  // Inside the wait, at its last read, and just after it.
  for (const Case c : {Case{retrace - 500, true}, Case{retrace, true}, Case{retrace + 1, false}}) {
    for (const bool quickWaits : {true, false}) {
      Machine m({.quickPortWaits = quickWaits});
      m.PowerOffAt(c.at, 9);
      Reach(m, 100);
      bool stopped = false;
      try {
        m.WaitWhilePortBits(kStatus, crt::kVerticalRetrace, false);
      } catch (const platform::PowerOff& off) {
        EXPECT_EQ(off.status, 9);
        stopped = true;
      }
      EXPECT_EQ(stopped, c.stopsTheWait) << "power off at " << c.at;
      if (!stopped) {
        // With the power going at retrace + 1, the wait has made its last read and returns
        // normally. The next access starts at that very microsecond and is the one that throws.
        EXPECT_THROW(m.In(kKeyboard), platform::PowerOff);
      }
      EXPECT_EQ(m.Now(), c.at) << (quickWaits ? "quick" : "one by one");
    }
  }
}

TEST(PortWait, AWaitForABitThatNeverComesRunsUntilThePowerGoes) {
  Machine m;
  m.PowerOffAt(50000, 1);
  // The status never has bit 4 set, so nothing but the power-off can end this wait.
  EXPECT_THROW(m.WaitWhilePortBits(kStatus, 0x10, false), platform::PowerOff);
  EXPECT_EQ(m.Now(), 50000u);
}

TEST(PortWait, TheServicesWaitOnAnyPortReadByRead) {
  // Port 60h until a release code (bit 7) arrives, then until a make code does.
  Machine m;
  platform::MachineScope scope(m);
  m.ScheduleKey(3000, 0x2A);
  m.ScheduleKey(7000, 0xAA);
  m.ScheduleKey(9000, 0x36);
  // The key of 3000 has bit 7 clear and does not end the wait; 0xAA, read at 7000, does.
  EXPECT_EQ(platform::WaitWhilePortBitClear(kKeyboard, 0x80), 0xAA);
  EXPECT_EQ(m.Now(), 7001u);
  // The port goes on giving 0xAA until the key of 9000 replaces it, so this wait lasts from 7001
  // to 9001.
  EXPECT_EQ(platform::WaitWhilePortBitSet(kKeyboard, 0x80), 0x36);
  EXPECT_EQ(m.Now(), 9001u);
  // And the retrace through the same services.
  EXPECT_EQ(platform::WaitWhilePortBitClear(kStatus, crt::kVerticalRetrace), 9);
  EXPECT_EQ(m.Now(), crt::RetraceStartOfFrame(0) + 1);
}

}  // namespace
