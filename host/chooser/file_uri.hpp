// The local path a file URI names, as a desktop portal gives a chosen file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::chooser {

// The path of a "file:" URI, its percent escapes decoded to the bytes they
// stand for ("file:///home/me/my%20talk.wav" gives "/home/me/my talk.wav"):
// only a local file's URI, with no host or "localhost", an absolute path,
// no query or fragment, and well-formed escapes none of which is a NUL or
// a slash.
// Anything else gives nullopt with `why` one line for the user.
std::optional<std::string> pathOfFileUri(std::string_view uri, std::string& why);

}  // namespace host::chooser
