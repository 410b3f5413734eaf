#include "host/session/report.h"

#include <gtest/gtest.h>

namespace {

TEST(Printable, KeepsTextAndEscapesTheRest) {
  struct Case {
    std::string_view in;
    const char* out;
  };
  for (const Case c : {
           Case{"plain/path name.txt", "plain/path name.txt"},
           Case{"stra\xC3\x9F"
                "e \xE2\x82\xAC \xF0\x9F\x8E\xB5",
                "stra\xC3\x9F"
                "e \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
           Case{std::string_view("a\0b", 3), "a\\x00b"},
           Case{"line\nbreak\ttab\r", "line\\x0Abreak\\x09tab\\x0D"},
           Case{"\x1B[2J", "\\x1B[2J"},
           Case{"del\x7F", "del\\x7F"},
           // Not UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate,
           // past U+10FFFF, and a C1 control.
           Case{"\x80", "\\x80"},
           Case{"\xE2\x82", "\\xE2\\x82"},
           Case{"\xC0\xAF", "\\xC0\\xAF"},
           Case{"\xED\xA0\x80", "\\xED\\xA0\\x80"},
           Case{"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
           Case{"\xC2\x85", "\\xC2\\x85"},
       }) {
    EXPECT_EQ(host::Printable(c.in), c.out) << c.out;
  }
}

}  // namespace
