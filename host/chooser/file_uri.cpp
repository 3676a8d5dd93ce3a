/*
 * Turns a "file:" URI, as a chooser hands one back, into a local path. The scheme is matched in
 * any case, the authority must be empty or "localhost", and a query or fragment refuses the URI.
 * The path is then percent-decoded. Each refusal sets the caller's `why` to one line that names
 * the URI as shownName renders it.
 */
#include "host/chooser/file_uri.hpp"

#include <cctype>

#include "lib/files/shown_name.hpp"

namespace host::chooser {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// The bytes `encoded` stands for, or nullopt for a broken or NUL escape.
std::optional<std::string> percentDecoded(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out += encoded[i];
      continue;
    }
    // An escape needs two more characters. For "%4" at the end, i + 2 reaches the size and the
    // whole decode fails.
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = hexValue(encoded[i + 1]);
    const int low = hexValue(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "%20", high is 2 and low is 0, which gives 32, a space.
    const int byte = high * 16 + low;
    if (byte == 0 || byte == '/') return std::nullopt;  // no file name holds a NUL or a slash
    out += static_cast<char>(byte);
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<std::string> pathOfFileUri(std::string_view uri, std::string& why) {
  const std::string shown = malvix::files::shownName(uri);
  constexpr std::string_view kScheme = "file://";
  if (!startsWithNoCase(uri, kScheme)) {
    why = "the chooser gave " + shown + ", which is not a local file";
    return std::nullopt;
  }
  std::string_view rest = uri.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  if (slash == std::string_view::npos || (!host.empty() && host != "localhost")) {
    why = "the chooser gave " + shown + ", which is not a file on this computer";
    return std::nullopt;
  }
  rest = rest.substr(slash);
  std::optional<std::string> path;
  // A '?' or '#' leaves `path` empty, so it gets the same message as a broken escape.
  if (rest.find_first_of("?#") == std::string_view::npos) path = percentDecoded(rest);
  if (!path) why = "the chooser gave " + shown + ", which is not a well-formed file name";
  return path;
}

}  // namespace host::chooser
