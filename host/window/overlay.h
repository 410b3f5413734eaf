#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::window {

// What the host shows over the picture, drawn in the window's own pixels and never into the
// game's memory, so that no screenshot, recording or replay holds it: a bar along the top with
// the time (a replay's place), a message under it for a few seconds or until taken back (the
// volume, where a file went, the first start's hint), and a panel of lines in the middle until
// taken away (the pause, the help).
class Overlay {
 public:
  struct Bar {
    double fraction = 0;  // 0 to 1: how much of the bar is filled
    std::string left;     // beside it, as "1:23" and "10:00"
    std::string right;
    bool operator==(const Bar&) const = default;
  };
  // A band of the overlay: rows `y` to `y + height` of the picture, as many pixels wide as it,
  // in 0xAARRGGBB with straight alpha (0: the picture shows through).
  struct Band {
    int y = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
  };

  // Shows `text` until wall time `until` (0: until taken back by another message or Clear).
  void Say(const std::string& text, std::uint64_t until = 0);
  void ClearMessage();
  void SetBar(const std::optional<Bar>& bar);
  // The panel's lines, each centred or the block of them lined up on the left; none: no panel.
  void SetPanel(const std::vector<std::string>& lines, bool centred);

  // Takes back a message whose time is up at wall time `now`.
  void Tick(std::uint64_t now);
  // Changes with everything that changes what is drawn.
  std::uint64_t Version() const { return version_; }
  bool Empty() const { return message_.empty() && !bar_ && panel_.empty(); }
  const std::string& Message() const { return message_; }
  const std::optional<Bar>& CurrentBar() const { return bar_; }

  // The bands over a picture of `width` x `height` pixels; the letters grow with it.
  std::vector<Band> Render(int width, int height) const;
  // The fraction of the bar under the point (x, y) of such a picture, if the bar is there: a
  // click on it or its band is a seek.
  std::optional<double> BarFractionAt(int x, int y, int width, int height) const;

 private:
  struct BarPlace {
    int left = 0;  // where the track begins and ends along the band
    int right = 0;
  };
  static int Dot(int height);
  BarPlace PlaceBar(int width, int height) const;

  std::string message_;
  std::uint64_t until_ = 0;
  std::optional<Bar> bar_;
  std::vector<std::string> panel_;
  bool centred_ = false;
  std::uint64_t version_ = 1;
};

// "1:23" or "1:02:03" for a virtual moment in microseconds.
std::string ClockText(std::uint64_t micros);

}  // namespace host::window
