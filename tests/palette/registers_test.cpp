/*
 * Checks the calls that wait for the display and those that read or write palette registers,
 * singly, in runs and through the map of the 16-colour modes. Data tests load a known table, make
 * a call and compare both the registers it should change and those it should not. Timing tests
 * move the virtual clock to a chosen dot of a frame, then compare the clock and the log of retrace
 * starts with computed times. The log also shows how many retraces a call waited for. A pacer
 * records the interrupt flag at each microsecond of a transfer.
 */
#include <algorithm>
#include <functional>
#include <string>

#include "palette/palette.h"
#include "palette_fixture.h"

namespace palette_test {
namespace {

// Colour k of the 16-colour modes is shown by this register.
constexpr int kMappedRegister[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// The tests call from frame 3 so that no wait can be confused with the machine's first frame.
constexpr std::uint64_t kFrame = 3;

// The position becomes a count of dots since frame 0, which the timing code turns into
// microseconds. Line is widened before the multiplication so that the product is formed in 64
// bits.
Micros DotTime(std::uint64_t frame, std::uint32_t line, std::uint32_t dot) {
  return crt::TimeOfDot(frame * crt::kDotsPerFrame + std::uint64_t{line} * crt::kDotsPerLine + dot);
}

// Every register of `after` equals `before` except those listed.
void ExpectOnlyChanged(const Table& before, const Table& after, const std::vector<int>& changed) {
  // An empty list of changes means that the whole table must be as it was.
  for (int i = 0; i < 256; ++i) {
    if (std::find(changed.begin(), changed.end(), i) != changed.end()) continue;
    EXPECT_EQ(after[i], before[i]) << "register " << i << " should be untouched";
  }
}

// Triple k occupies bytes 3k to 3k + 2, so the data must hold at least 3 * (k + 1) bytes.
Rgb Triple(const std::uint8_t* data, int k) {
  return {data[3 * k], data[3 * k + 1], data[3 * k + 2]};
}

// Distinct run data, none of it in Pattern(0) at the same register.
std::vector<std::uint8_t> RunData(int triples) {
  std::vector<std::uint8_t> data;
  // Values run from 63 down to 3 and start again, so they stay within a component's range. The
  // period of 61 is no multiple of 3, so triples begin at changing points of it: triple 0 is {63,
  // 62, 61}, triple 20 is {3, 63, 62}, and none repeats before triple 61. A transfer that is off
  // by a triple or a byte therefore shows.
  for (int i = 0; i < 3 * triples; ++i) data.push_back(static_cast<std::uint8_t>(63 - i % 61));
  return data;
}

// Shared by both wait suites: a position to call from and the position at which the wait must end,
// which may lie in the next frame.
struct WaitCase {
  std::string name;
  std::uint32_t line, dot;  // where in frame 3 the call is made
  std::uint64_t frame;      // where the wait must end
  std::uint32_t endLine, endDot;
};

class WaitRetraceStartTest : public PaletteTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitRetraceStartTest, ReturnsAtTheStartOfTheNextRetrace) {
  const WaitCase c = GetParam();
  const Micros called = DotTime(kFrame, c.line, c.dot);
  AdvanceTo(called);
  // Reaching frame 3 has already logged earlier retraces, which must not count as waited for.
  log.Clear();
  palette::WaitRetraceStart();
  const Micros expected = DotTime(c.frame, c.endLine, c.endDot);
  // Checks the table itself: the end written in each case must be the start of a retrace according
  // to the timing code.
  ASSERT_EQ(expected, crt::RetraceStartOfFrame(c.frame));
  // A retrace that starts at the very instant of the call is one the wait must let pass.
  std::vector<Micros> later;
  for (const Micros t : log.times) {
    if (t > called) later.push_back(t);
  }
  // Exactly one retrace may follow the call. An early return would leave the list empty, and a
  // wait that ran a frame too long would add a second.
  EXPECT_EQ(later, std::vector<Micros>{expected});
  // The wait reads the status port, and a port access takes a microsecond, so it notices the edge
  // slightly after it happens.
  EXPECT_LE(m.Now() - expected, 2u) << "returned late";
}

INSTANTIATE_TEST_SUITE_P(CalledAt, WaitRetraceStartTest,
                         ::testing::Values(WaitCase{"FrameStart", 0, 0, kFrame, 412, 0},
                                           WaitCase{"HorizontalBlank", 200, 700, kFrame, 412, 0},
                                           WaitCase{"VerticalBlankBeforeRetrace", 405, 0, kFrame,
                                                    412, 0},
                                           WaitCase{"RetraceStart", 412, 0, kFrame + 1, 412, 0},
                                           WaitCase{"InsideRetrace", 413, 300, kFrame + 1, 412, 0},
                                           WaitCase{"AfterRetrace", 420, 0, kFrame + 1, 412, 0}),
                         [](const auto& test) { return test.param.name; });

class WaitBlankStartTest : public PaletteTest, public ::testing::WithParamInterface<WaitCase> {};

// The log holds retrace starts only and says nothing of blanking, so this test bounds the clock
// from both sides instead.
TEST_P(WaitBlankStartTest, ReturnsAtTheStartOfTheNextDisabledInterval) {
  const WaitCase c = GetParam();
  AdvanceTo(DotTime(kFrame, c.line, c.dot));
  palette::WaitBlankStart();
  const Micros expected = DotTime(c.frame, c.endLine, c.endDot);
  EXPECT_GE(m.Now(), expected) << "returned early";
  EXPECT_LE(m.Now() - expected, 2u) << "returned late";
}

INSTANTIATE_TEST_SUITE_P(CalledAt, WaitBlankStartTest,
                         ::testing::Values(WaitCase{"Visible", 100, 10, kFrame, 100, 640},
                                           WaitCase{"HorizontalBlank", 100, 700, kFrame, 101, 640},
                                           WaitCase{"LastVisibleLine", 399, 0, kFrame, 399, 640},
                                           WaitCase{"LastHorizontalBlank", 399, 700, kFrame + 1, 0,
                                                    640},
                                           WaitCase{"InsideRetrace", 413, 0, kFrame + 1, 0, 640}),
                         [](const auto& test) { return test.param.name; });

TEST_F(PaletteTest, SuccessiveRetraceWaitsReturnOneFrameApart) {
  // This first wait only lines the clock up with a retrace. The 20 measured waits then bring the
  // log to 21.
  palette::WaitRetraceStart();
  Micros last = m.Now();
  for (int i = 0; i < 20; ++i) {
    palette::WaitRetraceStart();
    // A frame does not last a whole number of microseconds but the clock counts whole ones, hence
    // the tolerance.
    EXPECT_NEAR(static_cast<double>(m.Now() - last), 14268.2, 1.0);
    last = m.Now();
  }
  EXPECT_EQ(log.times.size(), 21u);
}

// Each of the four port accesses for a register takes one microsecond, so 256 registers take 1024.
// Any wait would add to that and show in the log.
TEST_F(PaletteTest, SettingEveryRegisterOneByOneLeavesThemBlackWithoutAnyWait) {
  m.Dac().Load(Pattern(5));
  const Micros start = m.Now();
  for (std::uint16_t i = 0; i < 256; ++i) palette::SetColor(i, 0, 0, 0);
  EXPECT_TRUE(log.times.empty());
  EXPECT_EQ(m.Now() - start, 256u * 4) << "one index and three data accesses a register";
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Reg(i), (Rgb{0, 0, 0})) << "register " << i;
}

TEST_F(PaletteTest, SingleRegistersTakeTheLowByteOfTheIndex) {
  const Table before = Pattern(0);
  m.Dac().Load(before);
  // 263 and, further down, 519 both have the low byte 7, so they reach the same register.
  palette::SetColor(256 + 7, 1, 2, 3);
  EXPECT_EQ(Reg(7), (Rgb{1, 2, 3}));
  ExpectOnlyChanged(before, Registers(), {7});

  // 99 lies above the largest component, 63, so a value that was not filled in cannot pass for a
  // colour.
  std::uint8_t r = 99, g = 99, b = 99;
  palette::GetColor(512 + 7, r, g, b);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{1, 2, 3}));
  palette::GetColor(200, r, g, b);
  EXPECT_EQ((Rgb{r, g, b}), before[200]);
  EXPECT_TRUE(log.times.empty());
}

TEST_F(PaletteTest, SingleRegistersAndWaitsLeaveTheInterruptFlagAlone) {
  // Both states are tried, because a call that forced the flag one way would pass with the other
  // state alone.
  for (const bool enabled : {false, true}) {
    enabled ? platform::EnableInterrupts() : platform::DisableInterrupts();
    std::uint8_t r, g, b;
    palette::SetColor(9, 1, 2, 3);
    palette::GetColor(9, r, g, b);
    palette::SetColor16(9, 1, 2, 3);
    palette::GetColor16(9, r, g, b);
    palette::WaitBlankStart();
    palette::WaitRetraceStart();
    EXPECT_EQ(m.InterruptsEnabled(), enabled);
  }
}

// firstRegister is the low byte of start: a start of 272 reaches register 16.
struct BlockCase {
  std::uint16_t start;
  std::uint16_t count;
  int firstRegister;
};

// GoogleTest finds this function by its argument and uses it to describe a failing case; otherwise
// it would print the bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* out) {
  *out << c.count << " registers from " << c.start;
}

class SetPaletteBlockTest : public PaletteTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(SetPaletteBlockTest, SetsTheRunFromItsFirstTripleAtOneRetraceStart) {
  const BlockCase c = GetParam();
  const Table before = Pattern(0);
  m.Dac().Load(before);
  const std::vector<std::uint8_t> data = RunData(c.count);
  palette::SetPaletteBlock(c.start, c.count, data.data());

  std::vector<int> changed;
  // With a count of 0 nothing is listed as changed, so all 256 registers must keep their colours,
  // yet one retrace is still expected.
  for (int k = 0; k < c.count; ++k) {
    EXPECT_EQ(Reg(c.firstRegister + k), Triple(data.data(), k)) << "triple " << k;
    changed.push_back(c.firstRegister + k);
  }
  ExpectOnlyChanged(before, Registers(), changed);
  EXPECT_EQ(log.times.size(), 1u);
}

// The runs cover a single register at either end, one that stops exactly at 255, a start above
// 255, the full table and an empty run.
INSTANTIATE_TEST_SUITE_P(Runs, SetPaletteBlockTest,
                         ::testing::Values(BlockCase{250, 6, 250}, BlockCase{0, 1, 0},
                                           BlockCase{255, 1, 255}, BlockCase{256 + 16, 3, 16},
                                           BlockCase{0, 256, 0}, BlockCase{40, 0, 40}),
                         [](const auto& test) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ, so the name is built from the two numbers, as in
                           // "From250Count6".
                           return "From" + std::to_string(test.param.start) + "Count" +
                                  std::to_string(test.param.count);
                         });

TEST_F(PaletteTest, GetPaletteBlockGivesBackWhatSetPaletteBlockWrote) {
  const std::vector<std::uint8_t> written = Bytes(Pattern(17));
  palette::SetPaletteBlock(0, 256, written.data());
  // The filler 0xEE is above 63, so no component read from a register can equal it.
  std::vector<std::uint8_t> read(768, 0xEE);
  palette::GetPaletteBlock(0, 256, read.data());
  EXPECT_EQ(read, written);

  // Space for 11 triples, of which the call may fill 6. Byte 18 is the first one it must leave
  // alone.
  std::vector<std::uint8_t> part(3 * 10 + 3, 0xEE);
  palette::GetPaletteBlock(250, 6, part.data());
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + 18, written.begin() + 3 * 250));
  EXPECT_EQ(part[18], 0xEE) << "read past the run";
  // One retrace for each of the three block calls.
  EXPECT_EQ(log.times.size(), 3u);
}

// An empty run keeps the pacing of a full one, in the plain calls and in the mapped ones, and
// touches neither the buffer nor the registers.
TEST_F(PaletteTest, ARunOfNoRegistersStillWaitsForOneRetraceAndReadsNothing) {
  const Table before = Pattern(3);
  m.Dac().Load(before);
  std::vector<std::uint8_t> data(3, 0xEE);
  palette::GetPaletteBlock(7, 0, data.data());
  EXPECT_EQ(data, std::vector<std::uint8_t>(3, 0xEE));
  EXPECT_EQ(log.times.size(), 1u);
  palette::SetPaletteBlock16(7, 0, data.data());
  palette::GetPaletteBlock16(7, 0, data.data());
  EXPECT_EQ(data, std::vector<std::uint8_t>(3, 0xEE));
  EXPECT_EQ(log.times.size(), 3u);
  EXPECT_EQ(Registers(), before);
}

struct TransferCase {
  std::string name;
  std::function<void()> run;
  // A plain run writes the index once and then moves 3 bytes a register, as the DAC advances by
  // itself: 1 + 768 for the full table. Mapped registers are not all neighbours, so each colour
  // takes its own index and 3 bytes, 4 accesses in all.
  Micros accesses;  // index and data accesses after the retrace is seen
};

// Run data for the transfers; reads land in the second half.
std::uint8_t g_runData[2 * 768];

class RunTransferTest : public PaletteTest,
                        public ::testing::WithParamInterface<std::tuple<TransferCase, bool>> {};

TEST_P(RunTransferTest, DisablesInterruptsFromTheIndexWriteToTheLastByteThenEnablesThem) {
  const auto& [c, enabledOnEntry] = GetParam();
  AdvanceTo(DotTime(kFrame, 100, 0));
  const Micros called = m.Now();
  enabledOnEntry ? platform::EnableInterrupts() : platform::DisableInterrupts();
  FlagTrace trace;
  // An interval of 1 samples the flag at each microsecond, which catches even a single access made
  // with interrupts enabled.
  m.SetPacer(&trace, 1);
  log.Clear();
  c.run();
  // The trace is local and the machine outlives it, so the pointer must be taken back before the
  // test ends.
  m.SetPacer(nullptr, 0);

  const Micros retrace = crt::RetraceStartOfFrame(kFrame);
  ASSERT_EQ(log.times, std::vector<Micros>{retrace});
  // The last status read, at the retrace start, takes one microsecond; the transfer follows
  // at once and without a break.
  EXPECT_EQ(m.Now(), retrace + 1 + c.accesses);
  for (Micros t = called + 1; t <= retrace; ++t) {
    // The count is checked first because operator[] would add a missing time with the value false,
    // which could pass for a disabled flag.
    ASSERT_EQ(trace.enabled.count(t), 1u) << t;
    ASSERT_EQ(trace.enabled[t], enabledOnEntry)
        << "the wait must keep the caller's flag, at " << t - retrace << " us from the retrace";
  }
  // The loop stops before the present time, since the flag may be set again at that instant, after
  // the last access.
  for (Micros t = retrace + 1; t < m.Now(); ++t) {
    ASSERT_EQ(trace.enabled.count(t), 1u) << t;
    ASSERT_FALSE(trace.enabled[t]) << "interrupts enabled at access " << t - retrace;
  }
  EXPECT_TRUE(m.InterruptsEnabled());
}

// Each of the six transfers runs with interrupts enabled and disabled on entry, which makes 12
// tests.
INSTANTIATE_TEST_SUITE_P(
    Runs, RunTransferTest,
    ::testing::Combine(
        ::testing::Values(
            TransferCase{"SetPaletteBlock", [] { palette::SetPaletteBlock(0, 256, g_runData); },
                         1 + 768},
            TransferCase{"GetPaletteBlock",
                         [] { palette::GetPaletteBlock(0, 256, g_runData + 768); }, 1 + 768},
            TransferCase{"SetPaletteBlockOfNone", [] { palette::SetPaletteBlock(9, 0, g_runData); },
                         1},
            TransferCase{"SetPaletteBlock16", [] { palette::SetPaletteBlock16(0, 16, g_runData); },
                         16 * 4},
            TransferCase{"GetPaletteBlock16",
                         [] { palette::GetPaletteBlock16(0, 16, g_runData + 768); }, 16 * 4},
            TransferCase{"SetDefaultColors16", [] { palette::SetDefaultColors16(); }, 16 * 4}),
        ::testing::Bool()),
    [](const auto& test) {
      return std::get<0>(test.param).name + (std::get<1>(test.param) ? "_Enabled" : "_Disabled");
    });

class Colour16Test : public PaletteTest, public ::testing::WithParamInterface<int> {};

TEST_P(Colour16Test, SetsAndReadsOnlyItsMappedRegister) {
  const int colour = GetParam();
  const Table before = Pattern(0);
  m.Dac().Load(before);
  palette::SetColor16(static_cast<std::uint16_t>(colour), 11, 22, 33);
  EXPECT_EQ(Reg(kMappedRegister[colour]), (Rgb{11, 22, 33}));
  ExpectOnlyChanged(before, Registers(), {kMappedRegister[colour]});

  // The register is now set directly, past the palette calls. GetColor16 is thus tested on its
  // own, and an error that SetColor16 shared could not hide one in it.
  m.Dac().SetRegister(static_cast<std::uint8_t>(kMappedRegister[colour]), {4, 5, 6});
  std::uint8_t r = 0, g = 0, b = 0;
  palette::GetColor16(static_cast<std::uint16_t>(colour), r, g, b);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{4, 5, 6}));
}

INSTANTIATE_TEST_SUITE_P(AllColours, Colour16Test, ::testing::Range(0, 16),
                         [](const auto& test) { return "Colour" + std::to_string(test.param); });

// 22 becomes colour 6, shown by register 20, and 0xFFFF becomes colour 15, shown by register 63.
TEST_F(PaletteTest, AColourAbove15IsTakenModulo16) {
  const Table before = Pattern(0);
  m.Dac().Load(before);
  palette::SetColor16(16 + 6, 1, 2, 3);
  EXPECT_EQ(Reg(20), (Rgb{1, 2, 3}));
  ExpectOnlyChanged(before, Registers(), {20});
  std::uint8_t r = 0, g = 0, b = 0;
  palette::GetColor16(0xFFFF, r, g, b);
  EXPECT_EQ((Rgb{r, g, b}), before[63]);
}

TEST_F(PaletteTest, ARunOfColoursGoesThroughTheMap) {
  const Table before = Pattern(0);
  m.Dac().Load(before);
  const std::vector<std::uint8_t> data = RunData(16);
  // Colours 14 and 15 take triples 0 and 1: as in the plain runs, the start does not offset the
  // data.
  palette::SetPaletteBlock16(14, 2, data.data());
  EXPECT_EQ(Reg(62), Triple(data.data(), 0));
  EXPECT_EQ(Reg(63), Triple(data.data(), 1));
  ExpectOnlyChanged(before, Registers(), {62, 63});

  palette::SetPaletteBlock16(0, 16, data.data());
  for (int k = 0; k < 16; ++k) EXPECT_EQ(Reg(kMappedRegister[k]), Triple(data.data(), k)) << k;
  ExpectOnlyChanged(before, Registers(), std::vector<int>(kMappedRegister, kMappedRegister + 16));

  std::vector<std::uint8_t> read(48, 0xEE);
  palette::GetPaletteBlock16(0, 16, read.data());
  EXPECT_EQ(read, data);
  // Colour 6 breaks the row of the first eight registers, so reading it alone shows that the read
  // uses the map too.
  palette::GetPaletteBlock16(6, 1, read.data());
  EXPECT_EQ(Triple(read.data(), 0), Reg(20));
  // Two writes and two reads, one retrace each.
  EXPECT_EQ(log.times.size(), 4u);
}

// Unlike a single colour number, a run does not go round: of the 5 colours from 14 only 14 and 15
// are written, and the other three triples are ignored.
TEST_F(PaletteTest, ARunOfColoursStopsAfterColour15) {
  const Table before = Pattern(0);
  m.Dac().Load(before);
  const std::vector<std::uint8_t> data = RunData(5);
  palette::SetPaletteBlock16(14, 5, data.data());
  EXPECT_EQ(Reg(62), Triple(data.data(), 0));
  EXPECT_EQ(Reg(63), Triple(data.data(), 1));
  ExpectOnlyChanged(before, Registers(), {62, 63});

  // Colour 15 fills the first 3 bytes. The 6 bytes for the colours past the end must keep their
  // filler.
  std::vector<std::uint8_t> read(9, 0xEE);
  palette::GetPaletteBlock16(15, 3, read.data());
  EXPECT_EQ(Triple(read.data(), 0), Reg(63));
  EXPECT_EQ(std::vector<std::uint8_t>(read.begin() + 3, read.end()),
            std::vector<std::uint8_t>(6, 0xEE));
}

TEST_F(PaletteTest, DefaultColours16FollowTheBitsOfTheColourNumber) {
  for (int k = 0; k < 16; ++k) {
    // Bit 3 adds 21 to each component, and bits 2, 1 and 0 add 42 to red, green and blue. Colour 6
    // is {42, 42, 0}, colour 9 is {21, 21, 63} and colour 15 is {63, 63, 63}.
    const int bright = (k & 8) ? 21 : 0;
    const Rgb expected = {static_cast<std::uint8_t>(42 * ((k >> 2) & 1) + bright),
                          static_cast<std::uint8_t>(42 * ((k >> 1) & 1) + bright),
                          static_cast<std::uint8_t>(42 * (k & 1) + bright)};
    EXPECT_EQ(Triple(palette::DefaultColors16, k), expected) << "colour " << k;
  }
}

TEST_F(PaletteTest, DefaultColours16ReachTheMappedRegistersAndNoOthers) {
  const Table before = Pattern(9);
  m.Dac().Load(before);
  palette::SetDefaultColors16();
  EXPECT_EQ(Reg(20), (Rgb{42, 42, 0})) << "colour 6 is not the CGA's brown";
  // Colour 6 is shown by register 20, so register 6 is not part of the map and must keep its
  // colour.
  EXPECT_EQ(Reg(6), before[6]);
  EXPECT_EQ(Reg(56), (Rgb{21, 21, 21}));
  EXPECT_EQ(Reg(63), (Rgb{63, 63, 63}));
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(Reg(kMappedRegister[k]), Triple(palette::DefaultColors16, k)) << "colour " << k;
  }
  ExpectOnlyChanged(before, Registers(), std::vector<int>(kMappedRegister, kMappedRegister + 16));
  // All 16 colours are set after a single wait, not one retrace each.
  EXPECT_EQ(log.times.size(), 1u);
}

}  // namespace
}  // namespace palette_test
