#include "lib/cli/hertz.hpp"

#include <charconv>

namespace malvix::cli {

namespace {

// The most digits taken before and after the point: far beyond any rate,
// and every product stays in 64 bits.
constexpr std::size_t kMostDigits = 9;

std::optional<uint64_t> digits(std::string_view text) {
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<uint64_t> parseHertz(std::string_view text) {
  const bool kilo = text.ends_with('k');
  if (kilo) text.remove_suffix(1);
  if (!kilo) return digits(text);
  // kHz: up to three decimals make whole Hz.
  const std::size_t point = text.find('.');
  const std::optional<uint64_t> whole = digits(text.substr(0, point));
  if (!whole) return std::nullopt;
  uint64_t hz = *whole * 1000;
  if (point == std::string_view::npos) return hz;
  std::string_view decimals = text.substr(point + 1);
  while (decimals.size() > 3 && decimals.ends_with('0')) decimals.remove_suffix(1);
  if (decimals.size() > 3) return std::nullopt;
  const std::optional<uint64_t> fraction = digits(decimals);
  if (!fraction) return std::nullopt;
  uint64_t scale = 1000;
  for (std::size_t i = 0; i < decimals.size(); ++i) scale /= 10;
  return hz + *fraction * scale;
}

}  // namespace malvix::cli
