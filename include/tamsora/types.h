// Value types with their own identity, so that overloads and type descriptors can tell them
// apart from plain integers and doubles. Plain values; thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace tamsora {

// A fixed-point amount: the value times 10000 in a signed 64-bit integer.
struct Currency {
  std::int64_t Scaled = 0;

  constexpr Currency() = default;
  static constexpr Currency FromScaled(std::int64_t scaled) {
    Currency value;
    value.Scaled = scaled;
    return value;
  }
  [[nodiscard]] constexpr double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
  friend constexpr bool operator==(Currency, Currency) = default;
  friend constexpr auto operator<=>(Currency, Currency) = default;
};

// A point in time: days since 1899-12-30 with the time of day as the fraction.
struct TDateTime {
  double Days = 0.0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double days) : Days(days) {}
  friend constexpr bool operator==(TDateTime, TDateTime) = default;
  friend constexpr auto operator<=>(TDateTime, TDateTime) = default;
};

// A length-prefixed 8-bit string of at most 255 bytes (the text is cut there).
class TShortString {
 public:
  TShortString() = default;
  explicit TShortString(std::string text) : Text_(std::move(text)) {
    if (Text_.size() > 255) Text_.resize(255);
  }
  [[nodiscard]] const std::string& Text() const { return Text_; }
  friend bool operator==(const TShortString&, const TShortString&) = default;

 private:
  std::string Text_;
};

}  // namespace tamsora
