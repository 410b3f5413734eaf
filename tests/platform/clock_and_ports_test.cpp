#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/services.h"

namespace {

using platform::Machine;
using platform::Micros;

TEST(Clock, EveryPortAccessCostsOneMicrosecondAndDelaysTheirMilliseconds) {
  Machine m;
  platform::MachineScope scope(m);
  EXPECT_EQ(m.Now(), 0u);
  platform::PortIn(0x60);
  platform::PortOut(0x80, 1);
  EXPECT_EQ(m.Now(), 2u);
  platform::Delay(0);
  EXPECT_EQ(m.Now(), 2u);
  platform::Delay(250);
  EXPECT_EQ(m.Now(), 250002u);
  // Memory, the interrupt flag and the BIOS cost nothing.
  platform::DisplayWindow()[5] = 1;
  platform::DisableInterrupts();
  platform::EnableInterrupts();
  platform::BiosSetVideoMode(0x13);
  EXPECT_EQ(m.Now(), 250002u);
}

TEST(Clock, TheInterruptFlagStartsSetAndFollowsCliAndSti) {
  Machine m;
  platform::MachineScope scope(m);
  EXPECT_TRUE(m.InterruptsEnabled());
  platform::DisableInterrupts();
  EXPECT_FALSE(m.InterruptsEnabled());
  platform::EnableInterrupts();
  EXPECT_TRUE(m.InterruptsEnabled());
}

TEST(Ports, EachPortReadsWhatItsDeviceAnswersAndTheRestReadFF) {
  Machine m;
  m.ScheduleKey(0, 0x2A);
  m.Out(0x3C8, 7);
  m.Out(0x3C9, 1);
  m.Out(0x3C6, 0x0F);  // the pixel mask takes no write, and a write to it is no colour byte
  m.Out(0x3C9, 2);
  m.Out(0x3C9, 3);
  m.Out(0x43, 0xB6);
  m.Out(0x42, 0x34);
  m.Out(0x42, 0x12);
  m.Out(0x61, 0x4C);
  // Ports that no device here takes writes for: the keyboard's commands, a delay port, the
  // feature control.
  m.Out(0x60, 0xED);
  m.Out(0x80, 0x01);
  m.Out(0x3DA, 0x01);
  EXPECT_EQ(m.Dac().Registers()[7], (platform::VgaDac::Rgb{1, 2, 3}));
  EXPECT_EQ(m.SpeakerHz(), 0.0);  // 4Ch leaves the gate and the data bit off

  const struct {
    std::uint16_t port;
    std::uint8_t value;
  } reads[] = {
      {0x60, 0x2A},   // the latch, untouched by the write to 60h
      {0x61, 0x4C},   // as written
      {0x42, 0x34},   // the reload value, low byte first
      {0x42, 0x12},   //
      {0x43, 0xFF},   // the control word is write-only
      {0x3C6, 0xFF},  // the pixel mask
      {0x3C7, 0x00},  // write mode
      {0x3C8, 0x08},  // the write index moved on past register 7
      {0x3C5, 0xFF},  // no device: the sequencer, the keyboard controller's status, a delay port
      {0x64, 0xFF},   //
      {0x80, 0xFF},   //
  };
  for (const auto& r : reads) EXPECT_EQ(m.In(r.port), r.value) << std::hex << "port " << r.port;
}

TEST(Keyboard, PortHoldsTheLastCodeFromItsArrivalTimeOnAndReadsConsumeNothing) {
  Machine m;
  m.ScheduleKey(10, 0x2A);
  m.ScheduleKey(20, 0xAA);
  std::vector<std::uint8_t> seen;
  for (int i = 0; i < 25; ++i) seen.push_back(m.In(0x60));  // reads at t = 0 .. 24
  for (int t = 0; t < 25; ++t) {
    const std::uint8_t expect = t < 10 ? 0x00 : t < 20 ? 0x2A : 0xAA;
    EXPECT_EQ(seen[t], expect) << "t=" << t;
  }
}

TEST(Keyboard, CodesArrivingDuringADelayLeaveOnlyTheLastOnThePort) {
  struct Keys : platform::MachineListener {
    std::vector<std::pair<Micros, std::uint8_t>> got;
    void OnKey(Micros t, std::uint8_t code) override { got.emplace_back(t, code); }
  } keys;
  Machine m;
  m.AddListener(&keys);
  m.ScheduleKey(1000, 0x01);
  m.ScheduleKey(150000, 0x81);
  m.Delay(200);
  EXPECT_EQ(m.In(0x60), 0x81);
  EXPECT_EQ(keys.got, (std::vector<std::pair<Micros, std::uint8_t>>{{1000, 0x01}, {150000, 0x81}}));
}

TEST(HostControl, ThePacerIsCalledEveryIntervalOfVirtualTime) {
  struct Counter : platform::Pacer {
    std::vector<Micros> calls;
    void Pace(Micros t, Machine&) override { calls.push_back(t); }
  } pacer;
  Machine m;
  m.SetPacer(&pacer, 1000);
  m.Delay(5);
  m.In(0x60);
  EXPECT_EQ(pacer.calls, (std::vector<Micros>{1000, 2000, 3000, 4000, 5000}));
}

TEST(HostControl, KeysPressedFromThePacerArriveAtThatMoment) {
  struct Presser : platform::Pacer {
    void Pace(Micros t, Machine& m) override {
      if (t == 2000) m.PressKey(0x36);
    }
  } pacer;
  Machine m;
  m.SetPacer(&pacer, 1000);
  m.Delay(1);
  EXPECT_EQ(m.In(0x60), 0x00);
  m.Delay(1);
  EXPECT_EQ(m.In(0x60), 0x36);
}

TEST(HostControl, PowerOffStopsTheProgramWhenTheClockGetsThereWithTheHostsStatus) {
  Machine m;
  m.PowerOffAt(3000, 77);
  m.Delay(2);
  try {
    m.Delay(5);
    FAIL() << "the delay outlived the power";
  } catch (const platform::PowerOff& off) {
    EXPECT_EQ(off.status, 77);
  }
  EXPECT_EQ(m.Now(), 3000u);
}

TEST(HostControl, ProgramEndUnwindsWithTheCodeAndTellsTheListeners) {
  struct Exit : platform::MachineListener {
    int code = -1;
    void OnExit(Micros, std::uint8_t c) override { code = c; }
  } exit;
  Machine m;
  platform::MachineScope scope(m);
  m.AddListener(&exit);
  try {
    platform::EndProgram(42);
    FAIL() << "EndProgram returned";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.code, 42);
  }
  EXPECT_EQ(exit.code, 42);
}

}  // namespace
