// The game's retrace waits answered in one step against the same waits read one by one through
// the port: whole runs on the default pictures must look and sound the same to the outside.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "platform/dos/file_system.h"
#include "platform/machine.h"

namespace {

using platform::Machine;
using platform::Micros;

constexpr Micros kLongestRun = 90000000;

std::vector<std::uint8_t> ReadPicture(const std::string& name) {
  std::ifstream in(std::string(BOUNCE_DATA_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a run shows and plays: the trace's events, every frame at its retrace start (display and
// colours), whole pictures at the moments of a few screenshots, the speaker's changes to the
// microsecond and the pitch's last bit (all that the WAV's samples are made from), and the
// pacer's calls with the clock each one saw.
struct Recording : platform::MachineListener, platform::Pacer {
  std::vector<std::string> events;
  std::vector<std::pair<Micros, std::uint64_t>> frames;
  std::vector<Micros> shotTimes;
  std::vector<std::vector<std::uint8_t>> shots;
  std::vector<std::pair<Micros, Micros>> paces;
  std::vector<std::pair<Micros, double>> speaker;
  int status = -1;
  Micros end = 0;

  void Event(Micros t, const char* what, double value) {
    char line[64];
    std::snprintf(line, sizeof line, "%llu %s %.2f", static_cast<unsigned long long>(t), what,
                  value);
    events.emplace_back(line);
  }
  void OnModeSet(Micros t, std::uint8_t mode) override { Event(t, "mode", mode); }
  void OnSpeaker(Micros t, double hz) override {
    Event(t, "speaker", hz);
    speaker.emplace_back(t, hz);
  }
  void OnKey(Micros t, std::uint8_t code) override { Event(t, "key", code); }
  void OnConsole(Micros t, std::string_view text) override {
    events.push_back(std::to_string(t) + " console " + std::string(text));
  }
  void OnExit(Micros t, std::uint8_t code) override { Event(t, "exit", code); }
  void OnRetraceStart(Micros t, const Machine& m) override {
    const auto* window = reinterpret_cast<const char*>(m.DisplayWindow());
    const auto* colours = reinterpret_cast<const char*>(m.Dac().Registers().data());
    const std::uint64_t hash =
        std::hash<std::string_view>{}({window, platform::kPixelBufferBytes}) * 31 +
        std::hash<std::string_view>{}({colours, sizeof(platform::VgaDac::Table)});
    frames.emplace_back(t, hash);
    if (shots.size() < shotTimes.size() && t >= shotTimes[shots.size()]) {
      std::vector<std::uint8_t> shot(m.DisplayWindow(),
                                     m.DisplayWindow() + platform::kPixelBufferBytes);
      for (const auto& rgb : m.Dac().Registers()) shot.insert(shot.end(), rgb.begin(), rgb.end());
      shots.push_back(std::move(shot));
    }
  }
  void Pace(Micros t, Machine& m) override {
    paces.emplace_back(t, m.Now());
    for (const auto& [at, code] : pressed) {
      if (at == t) m.PressKey(code);
    }
  }
  std::vector<std::pair<Micros, std::uint8_t>> pressed;
};

struct Script {
  std::vector<std::pair<Micros, std::uint8_t>> keys;     // scheduled before the run
  std::vector<std::pair<Micros, std::uint8_t>> pressed;  // from the pacer, as a window does
  std::optional<Micros> stopAt;
};

Recording Run(bool quickPortWaits, const Script& script) {
  platform::MemoryFileSystem files;
  files.Put("6picts.pcx", ReadPicture("6picts.pcx"));
  files.Put("6pozadie.pcx", ReadPicture("6pozadie.pcx"));
  Machine m({.files = &files, .quickPortWaits = quickPortWaits});
  platform::MachineScope scope(m);
  Recording r;
  r.shotTimes = {0, 900000, 1500000, 2500000, 9000500, 20250000, 30000000, 45000000, 59999000};
  r.pressed = script.pressed;
  m.AddListener(&r);
  m.SetPacer(&r, 2000);
  for (const auto& [t, code] : script.keys) m.ScheduleKey(t, code);
  // A run that misses its Esc ends here too, and fails on its status instead of running on.
  m.PowerOffAt(script.stopAt.value_or(kLongestRun), 124);
  try {
    game::Main();
  } catch (const platform::ProgramEnd& end) {
    r.status = end.code;
  } catch (const platform::PowerOff& off) {
    r.status = off.status;
  }
  r.end = m.Now();
  return r;
}

void ExpectSameRun(const Script& script, int status) {
  const Recording quick = Run(true, script);
  const Recording slow = Run(false, script);
  EXPECT_EQ(quick.status, status);
  EXPECT_EQ(quick.status, slow.status);
  EXPECT_EQ(quick.end, slow.end);
  EXPECT_EQ(quick.events, slow.events);
  EXPECT_EQ(quick.paces, slow.paces);
  ASSERT_EQ(quick.frames.size(), slow.frames.size());
  for (std::size_t i = 0; i < quick.frames.size(); ++i) {
    ASSERT_EQ(quick.frames[i], slow.frames[i]) << "frame " << i;
  }
  EXPECT_FALSE(quick.shots.empty());
  EXPECT_TRUE(quick.shots == slow.shots);
  EXPECT_TRUE(quick.speaker == slow.speaker);
  // The runs did play: both tones, a moving picture, the pacer throughout.
  EXPECT_GT(quick.speaker.size(), 20u);
  EXPECT_GT(quick.frames.size(), 2000u);
  EXPECT_NEAR(static_cast<double>(quick.paces.size()), static_cast<double>(quick.end / 2000), 1);
}

TEST(PortWaitOracle, AWholeRunWithKeysToEscLooksAndSoundsTheSame) {
  // Shift keys held and tapped, two keys in one microsecond, a fraction of a millisecond apart,
  // and Esc at the end, which fades out through the palette's own retrace waits.
  ExpectSameRun({.keys = {{1500000, 0x2A},
                          {2200500, 0xAA},
                          {2300000, 0x36},
                          {9000000, 0xB6},
                          {9000300, 0x2A},
                          {12000000, 0xAA},
                          {12001000, 0x36},
                          {30000000, 0xB6},
                          {40000000, 0x2A},
                          {40000000, 0xAA},
                          {40500000, 0x2A},
                          {41000000, 0xAA},
                          {60000000, 0x01}},
                 .pressed = {},
                 .stopAt = std::nullopt},
                0);
}

TEST(PortWaitOracle, ARunSwitchedOffInTheMiddleOfAWaitStopsAtTheSameMoment) {
  // Keys also come from the pacer here. 33.3333 s falls inside a retrace wait: nearly all of the
  // play's time is spent in one.
  ExpectSameRun(
      {.keys = {{5000000, 0x36}, {7000000, 0xB6}},
       .pressed = {{20000000, 0x2A}, {20002000, 0x36}, {20500000, 0xAA}, {21000000, 0xB6}},
       .stopAt = 33333333},
      124);
}

}  // namespace
