/*
 * Checks the text form of input bindings: FormatBinding writes one action's inputs as a line, and
 * ParseBinding applies such a line to an existing set. Parsed lines are judged by how the set is
 * written back. A refused line must give its exact message and leave the inputs as they were.
 */
#include "host/core/bindings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::Action;
using host::Bindings;
using host::DefaultBindings;
using host::FormatBinding;
using host::ParseBinding;

TEST(Bindings, TheDefaultsAreWrittenAsABindingLineEach) {
  const Bindings b = DefaultBindings();
  EXPECT_EQ(FormatBinding(b, Action::kLeft),
            "left=ShiftLeft,ArrowLeft,KeyA,pad:DpadLeft,pad:LeftShoulder,pad:StickLeft,touch:Left");
  EXPECT_EQ(FormatBinding(b, Action::kRight),
            "right=ShiftRight,ArrowRight,KeyD,pad:DpadRight,pad:RightShoulder,pad:StickRight,"
            "touch:Right");
  EXPECT_EQ(FormatBinding(b, Action::kEsc), "esc=Escape,pad:Start,pad:B,touch:Esc");
  EXPECT_EQ(FormatBinding(b, Action::kSwitch), "switch=Space,pad:A");
  // These two flags do not show in the lines above, so they are checked on their own.
  EXPECT_FALSE(b.exact);
  EXPECT_FALSE(b.oneSwitch);
}

TEST(Bindings, ALineReadBackGivesTheSameBindings) {
  const Bindings defaults = DefaultBindings();
  for (const Action action : {Action::kLeft, Action::kRight, Action::kEsc, Action::kSwitch}) {
    // Not started from DefaultBindings(), so that the line itself has to supply the inputs.
    Bindings b;
    std::string error;
    ASSERT_TRUE(ParseBinding(FormatBinding(defaults, action), b, error)) << error;
    EXPECT_EQ(FormatBinding(b, action), FormatBinding(defaults, action));
  }
}

TEST(Bindings, ALineGivesTheActionItsInputsAndTakesThemFromAnyOther) {
  struct Case {
    const char* line;
    const char* left;
    const char* right;
  };
  // A line replaces the action's whole list instead of adding to it. Spaces round names and the
  // case of letters do not matter, and a repeated input counts once. Output has the standard
  // spelling: RIGHT=arrowleft comes back as right=ArrowLeft. An empty list is valid and leaves the
  // action without inputs.
  const Case cases[] = {
      {"left=KeyJ", "left=KeyJ",
       "right=ShiftRight,ArrowRight,KeyD,pad:DpadRight,"
       "pad:RightShoulder,pad:StickRight,touch:Right"},
      {"right = KeyL , pad:A",
       "left=ShiftLeft,ArrowLeft,KeyA,pad:DpadLeft,pad:LeftShoulder,"
       "pad:StickLeft,touch:Left",
       "right=KeyL,pad:A"},
      // An input moved to another action leaves the one it held.
      {"RIGHT=arrowleft,ShiftRight",
       "left=ShiftLeft,KeyA,pad:DpadLeft,pad:LeftShoulder,"
       "pad:StickLeft,touch:Left",
       "right=ArrowLeft,ShiftRight"},
      {"left=", "left=",
       "right=ShiftRight,ArrowRight,KeyD,pad:DpadRight,pad:RightShoulder,"
       "pad:StickRight,touch:Right"},
      {"left=KeyJ,KeyJ,touch:esc", "left=KeyJ,touch:Esc",
       "right=ShiftRight,ArrowRight,KeyD,pad:DpadRight,pad:RightShoulder,pad:StickRight,"
       "touch:Right"},
  };
  for (const Case& c : cases) {
    Bindings b = DefaultBindings();
    std::string error;
    ASSERT_TRUE(ParseBinding(c.line, b, error)) << c.line << ": " << error;
    EXPECT_EQ(FormatBinding(b, Action::kLeft), c.left) << c.line;
    EXPECT_EQ(FormatBinding(b, Action::kRight), c.right) << c.line;
  }
  Bindings b = DefaultBindings();
  std::string error;
  // touch:Esc is an input like the others despite its name, so switch can take it and esc keeps
  // its remaining three.
  ASSERT_TRUE(ParseBinding("switch=touch:Esc", b, error));
  EXPECT_EQ(FormatBinding(b, Action::kEsc), "esc=Escape,pad:Start,pad:B");
}

TEST(Bindings, ABadLineSaysWhatIsWrongAndChangesNothing) {
  struct Case {
    const char* line;
    const char* error;
  };
  // In left=KeyJ,Shift only the second name is bad, so KeyJ must not reach the set before the
  // whole line has been read. A comma calls for another input: left=KeyJ, is refused though left=
  // is accepted.
  const Case cases[] = {
      {"KeyJ", "no '=' between an action and its inputs (as in left=ArrowLeft,pad:DpadLeft)"},
      {"jump=Space", "no action named 'jump' (left, right, esc or switch)"},
      {"left=KeyJ,Shift", "no key, pad button or touch zone named 'Shift'"},
      {"left=pad:Z", "no key, pad button or touch zone named 'pad:Z'"},
      {"left=touch:Middle", "no key, pad button or touch zone named 'touch:Middle'"},
      {"left=KeyJ,,KeyK", "an empty input between commas"},
      {"left=KeyJ,", "an empty input after the last comma"},
  };
  for (const Case& c : cases) {
    Bindings b = DefaultBindings();
    std::string error;
    EXPECT_FALSE(ParseBinding(c.line, b, error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
    EXPECT_EQ(FormatBinding(b, Action::kLeft), FormatBinding(DefaultBindings(), Action::kLeft))
        << c.line;
  }
}

}  // namespace
