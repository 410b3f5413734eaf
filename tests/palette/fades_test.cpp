/*
 * Checks what the palette fades write to the colour registers and how many retraces they take, on
 * a machine with a virtual clock. Most tests load a known table, run a fade and compare the logged
 * frames or the final registers with values computed for each component. The fixture's log gains a
 * time and a full table at each retrace start, and FadeTest turns those frames into one table for
 * each write. It counts frames from the start of the log, so nothing may wait for a retrace
 * between the start of such a test and its fade.
 */
#include <algorithm>
#include <functional>
#include <string>

#include "palette/palette.h"
#include "palette_fixture.h"

namespace palette_test {
namespace {

constexpr Rgb kBlack = {0, 0, 0};
// Components run from 0 to 63, so this is the brightest colour.
constexpr Rgb kWhite = {63, 63, 63};

Table Filled(Rgb colour) {
  Table t;
  t.fill(colour);
  return t;
}

// A component that has reached 0 stays there while brighter ones are still changing.
int Clamped(int value) { return std::max(0, value); }

class FadeTest : public PaletteTest {
 protected:
  // The colours of each block write of a fade, in order. A write follows a retrace start and
  // shows at the next one; the last write is what the registers hold on return. `first` is the
  // logged retrace that the first write follows.
  std::vector<Table> Writes(std::size_t first) const {
    std::vector<Table> writes;
    // The frame at index first still shows the colours from before the first write, so copying
    // starts one later. A fade-out logs frames 0 to 64: frames 2 to 64 give 63 tables and the
    // registers give the 64th. The size check keeps the start iterator within the log when the
    // fade waited too few times.
    if (log.frames.size() > first) writes.assign(log.frames.begin() + first + 1, log.frames.end());
    writes.push_back(Registers());
    return writes;
  }
  // FadeOut reads at its first retrace start and writes from the second; FadeIn writes at once.
  std::vector<Table> FadeOutWrites() const { return Writes(1); }
  std::vector<Table> FadeInWrites() const { return Writes(0); }
};

// Write k shows each component lowered by k, but not below 0. The 64 writes are one more than the
// largest component needs. ASSERT stops at the first mismatch, where EXPECT could report 49152 of
// them.
TEST_F(FadeTest, FadeOutLowersEveryComponentByOneUnitAWrite) {
  const Table before = Pattern(0);
  m.Dac().Load(before);
  palette::FadeOut(0, 256, 0);
  const auto writes = FadeOutWrites();
  ASSERT_EQ(writes.size(), 64u);
  for (int k = 1; k <= 64; ++k) {
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(writes[k - 1][i][c], Clamped(before[i][c] - k))
            << "write " << k << " register " << i << " component " << c;
      }
    }
  }
}

TEST_F(FadeTest, FadeOutFromWhiteIsBlackAtWrites63And64) {
  m.Dac().SetRegister(0, kWhite);
  palette::FadeOut(0, 1, 0);
  std::vector<int> reds;
  for (const Table& w : FadeOutWrites()) {
    EXPECT_EQ(w[0][0], w[0][1]);
    EXPECT_EQ(w[0][0], w[0][2]);
    reds.push_back(w[0][0]);
  }
  std::vector<int> expected;
  // The first write already shows 62, so 62 down to 0 fill 63 writes and the last write repeats
  // black.
  for (int v = 62; v >= 0; --v) expected.push_back(v);
  expected.push_back(0);
  EXPECT_EQ(reds, expected);
}

// Each component drops by one unit, not in proportion: {0, 1, 2} becomes {0, 0, 1} and then black,
// and the remaining writes still take place.
TEST_F(FadeTest, FadeOutOfADarkColourWritesOneStepThenBlack) {
  m.Dac().SetRegister(0, {0, 1, 2});
  palette::FadeOut(0, 1, 0);
  const auto writes = FadeOutWrites();
  ASSERT_EQ(writes.size(), 64u);
  EXPECT_EQ(writes[0][0], (Rgb{0, 0, 1}));
  for (std::size_t k = 1; k < writes.size(); ++k)
    EXPECT_EQ(writes[k][0], kBlack) << "write " << k + 1;
}

TEST_F(FadeTest, FadeInRisesFromBlackSoThatAllComponentsArriveTogether) {
  // The registers start white: a fade-in must not start from them.
  m.Dac().Load(Filled(kWhite));
  const Table target = Pattern(7);
  const std::vector<std::uint8_t> bytes = Bytes(target);
  palette::FadeIn(0, 256, 0, bytes.data());
  const auto writes = FadeInWrites();
  ASSERT_EQ(writes.size(), 64u);
  EXPECT_EQ(writes[0], Filled(kBlack)) << "the first write is black whatever the registers held";
  for (int k = 1; k <= 64; ++k) {
    // The units still missing at write k. A component of 32 stays 0 up to write 32, is 1 at write
    // 33 and reaches 32 at write 64, together with all the others.
    const int step = 64 - k;
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(writes[k - 1][i][c], Clamped(target[i][c] - step))
            << "write " << k << " register " << i << " component " << c;
      }
    }
  }
  EXPECT_EQ(Registers(), target);
}

// Worked values of the same rule: at write 2 red is 63 - 62 = 1, and at write 33 blue is 32 - 31 =
// 1 while red is 32.
TEST_F(FadeTest, FadeInToRedAndHalfBlue) {
  const std::uint8_t target[3] = {63, 0, 32};
  palette::FadeIn(0, 1, 0, target);
  const auto writes = FadeInWrites();
  ASSERT_EQ(writes.size(), 64u);
  EXPECT_EQ(writes[0][0], kBlack);
  EXPECT_EQ(writes[1][0], (Rgb{1, 0, 0})) << "red rises from write 2";
  EXPECT_EQ(writes[31][0], (Rgb{31, 0, 0}));
  EXPECT_EQ(writes[32][0], (Rgb{32, 0, 1})) << "blue rises from write 33";
  EXPECT_EQ(writes[63][0], (Rgb{63, 0, 32}));
}

// Register 16 takes triple 0 of the data, not triple 16: the start selects registers only and does
// not offset the data.
TEST_F(FadeTest, FadeInOfARunTakesItsFirstTriplesWhateverTheStart) {
  const Table before = Pattern(40);
  m.Dac().Load(before);
  const Table target = Pattern(3);
  const std::vector<std::uint8_t> bytes = Bytes(target);
  palette::FadeIn(16, 16, 0, bytes.data());
  for (int i = 0; i < 256; ++i) {
    const Rgb expected = (i >= 16 && i < 32) ? target[i - 16] : before[i];
    EXPECT_EQ(Reg(i), expected) << "register " << i;
  }
  // The registers outside the run are compared in each logged frame, so a change that was undone
  // before the end would show too.
  for (const Table& frame : log.frames) {
    ASSERT_TRUE(std::equal(frame.begin(), frame.begin() + 16, before.begin()));
    ASSERT_TRUE(std::equal(frame.begin() + 32, frame.end(), before.begin() + 32));
  }
}

// 250 + 6 is exactly 256, so the run ends at the last register without going round.
TEST_F(FadeTest, FadeOutOfARunAtTheTopDarkensOnlyThatRun) {
  const Table before = Pattern(1);
  m.Dac().Load(before);
  palette::FadeOut(250, 6, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Reg(i), i >= 250 ? kBlack : before[i]) << i;
}

TEST_F(FadeTest, ADelayWaitsAfterEachWrite) {
  const std::uint8_t target[3] = {63, 63, 63};
  palette::FadeIn(0, 1, 2, target);
  // Each of the 64 writes takes 1 + 2 retrace starts, which makes 192.
  ASSERT_EQ(log.frames.size(), 192u);
  // Write w follows retrace start 3(w - 1) and shows through the three frames after it.
  for (std::size_t j = 1; j < log.frames.size(); ++j) {
    // Frames 1 to 3 give write 1 and frames 4 to 6 give write 2. Frame 0 is left out because it
    // shows the registers before any write. White at write w is 63 - (64 - w), which is w - 1.
    const int write = static_cast<int>((j + 2) / 3);
    ASSERT_EQ(log.frames[j][0][0], write - 1) << "frame " << j;
  }
  EXPECT_EQ(Reg(0), kWhite);
}

// The expected starts are 64 * (1 + delay), and one more for a fade-out, which reads the registers
// at its first. A delay of 2 gives 193 for FadeOut and 192 for FadeIn.
struct PacingCase {
  std::string name;
  std::function<void(std::uint16_t delay)> fade;
  std::uint16_t delay;
  std::size_t retraceStarts;
};

// Room for 256 triples, the most a fade reads. It has static storage because the fades in the
// parameter list capture nothing.
std::uint8_t g_target[768];

class FadePacingTest : public FadeTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(FadePacingTest, WaitsForOneRetraceStartAWriteAndDelayMore) {
  const PacingCase& c = GetParam();
  m.Dac().Load(Pattern(2));
  // Only retraces from here on are counted against the case.
  log.Clear();
  c.fade(c.delay);
  EXPECT_EQ(log.times.size(), c.retraceStarts);
  ASSERT_FALSE(log.times.empty());
  // A frame lasts about 14268 microseconds, so less than 1000 rules out a wait for anything
  // further in the frame.
  EXPECT_LT(m.Now() - log.times.back(), 1000u) << "the fade lingered after its last retrace";
}

INSTANTIATE_TEST_SUITE_P(
    Fades, FadePacingTest,
    ::testing::Values(
        PacingCase{"FadeOut", [](std::uint16_t d) { palette::FadeOut(0, 256, d); }, 0, 65},
        PacingCase{"FadeIn", [](std::uint16_t d) { palette::FadeIn(0, 256, d, g_target); }, 0, 64},
        PacingCase{"FadeOutDelay2", [](std::uint16_t d) { palette::FadeOut(0, 256, d); }, 2, 193},
        PacingCase{"FadeInDelay2", [](std::uint16_t d) { palette::FadeIn(0, 256, d, g_target); }, 2,
                   192},
        PacingCase{"FadeOutOneRegisterDelay1", [](std::uint16_t d) { palette::FadeOut(9, 1, d); },
                   1, 129}),
    [](const auto& test) { return test.param.name; });

// The pacing does not depend on the colours: a fade-out that has nothing to darken still takes its
// 65 retrace starts.
TEST_F(FadeTest, FadeOutOverBlackStillMakesEveryWrite) {
  m.Dac().Load(Filled(kBlack));
  palette::FadeOut(0, 256, 0);
  EXPECT_EQ(log.times.size(), 65u);
  EXPECT_EQ(Registers(), Filled(kBlack));
}

// A count of 0 must not be taken as 256 or end the fade early.
TEST_F(FadeTest, AFadeOfNoRegistersKeepsItsPacingAndChangesNothing) {
  const Table before = Pattern(4);
  m.Dac().Load(before);
  palette::FadeOut(5, 0, 0);
  EXPECT_EQ(log.times.size(), 65u);
  palette::FadeIn(5, 0, 0, g_target);
  EXPECT_EQ(log.times.size(), 65u + 64u);
  for (const Table& frame : log.frames) ASSERT_EQ(frame, before);
  EXPECT_EQ(Registers(), before);
}

TEST_F(FadeTest, ARunLongerThan256IsCutTo256) {
  m.Dac().Load(Pattern(6));
  palette::FadeOut(0, 1000, 0);
  EXPECT_EQ(Registers(), Filled(kBlack));
  // Triples past the 256th would come round to register 0 again and overwrite it.
  std::vector<std::uint8_t> longTarget = Bytes(Pattern(8));
  // These 44 triples bring the data to the 300 registers asked for. Without the cut they would put
  // 50 into registers 0 to 43.
  for (int i = 0; i < 3 * 44; ++i) longTarget.push_back(50);
  palette::FadeIn(0, 300, 0, longTarget.data());
  EXPECT_EQ(Registers(), Pattern(8));
  // This target holds 256 triples only; reading further would leave it.
  const std::vector<std::uint8_t> target = Bytes(Pattern(9));
  palette::FadeIn(0, 0xFFFF, 0, target.data());
  EXPECT_EQ(Registers(), Pattern(9));
  // The log runs on through all three fades: one fade-out of 65 starts and two fade-ins of 64.
  EXPECT_EQ(log.times.size(), 65u + 2 * 64u);
}

TEST_F(FadeTest, ARunPastRegister255GoesOnAtRegister0) {
  const Table before = Pattern(11);
  m.Dac().Load(before);
  const std::vector<std::uint8_t> target = Bytes(Pattern(20));
  palette::FadeIn(250, 10, 0, target.data());
  for (int i = 0; i < 256; ++i) {
    // The place of register i in the run, counted round the end: 250 gives 0, 255 gives 5, 0 gives
    // 6, 3 gives 9, and 4 gives 10, which is outside.
    const int k = (i - 250 + 256) % 256;
    const Rgb expected =
        k < 10 ? Rgb{target[3 * k], target[3 * k + 1], target[3 * k + 2]} : before[i];
    EXPECT_EQ(Reg(i), expected) << "register " << i;
  }
  palette::FadeOut(250, 10, 0);
  for (int i = 0; i < 256; ++i) {
    const bool inRun = i >= 250 || i < 4;
    EXPECT_EQ(Reg(i), inRun ? kBlack : before[i]) << "register " << i;
  }
}

TEST_F(FadeTest, FadesLeaveInterruptsEnabled) {
  // The flag is cleared before each fade, so finding it set afterwards shows that the fade itself
  // set it.
  platform::DisableInterrupts();
  palette::FadeOut(0, 4, 0);
  EXPECT_TRUE(m.InterruptsEnabled());
  platform::DisableInterrupts();
  palette::FadeIn(0, 4, 0, g_target);
  EXPECT_TRUE(m.InterruptsEnabled());
}

}  // namespace
}  // namespace palette_test
