#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "host/core/pc_keys.h"

namespace host {

// Where a player's input comes from: the keyboard, one gamepad, one finger on the page's touch
// zones, or the one switch that the input core makes of several inputs.
struct Source {
  enum Kind : std::uint8_t { kKeyboard, kPad, kFinger, kSwitch };
  Kind kind = kKeyboard;
  int id = 0;  // which pad, which finger

  friend bool operator<(const Source& a, const Source& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
  }
  friend bool operator==(const Source& a, const Source& b) {
    return a.kind == b.kind && a.id == b.id;
  }
};

// One thing held down: a key of the keyboard, a button of a pad, a finger's zone.
struct Holder {
  Source source;
  std::uint16_t input = 0;

  friend bool operator<(const Holder& a, const Holder& b) {
    return a.source == b.source ? a.input < b.input : a.source < b.source;
  }
  friend bool operator==(const Holder& a, const Holder& b) {
    return a.source == b.source && a.input == b.input;
  }
};

// The keys the game hears, held by any number of holders and merged into one keyboard: a key
// goes down when the first holder takes it and comes up when the last one lets go, so the game
// hears the codes a keyboard would send for the keys held, whichever hands hold them.
class HeldKeys {
 public:
  // The make bytes when the holder is the first to hold the key, else none.
  ScanBytes Press(const Holder& holder, Key key);
  // Lets go of whatever the holder holds; the break bytes of the keys no one holds any more.
  std::vector<std::uint8_t> Release(const Holder& holder);
  bool Holds(const Holder& holder, Key key) const;
  bool Down(Key key) const { return holders_.count(key) != 0; }
  // Lets go of every key the source's holders hold, in the order of the keys' numbers.
  std::vector<std::uint8_t> ReleaseAll(const Source& source);
  // A new run starts with every key up and hears nothing of the old run's.
  void Forget() { holders_.clear(); }

 private:
  std::map<Key, std::set<Holder>> holders_;
};

void Append(std::vector<std::uint8_t>& out, const ScanBytes& bytes);

}  // namespace host
