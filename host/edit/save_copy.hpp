// Saving a copy of the editor's recording: where it goes by default, and
// writing it as a voice file or, for a .wav name, as the sound voi2wav
// renders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// `input` with `suffix` put before its extension, in its folder:
// "ZAR.VOI" and "-edited" give "ZAR-edited.VOI", "dir/take" gives
// "dir/take-edited". A name's only dot at its start (".voi") is no
// extension.
std::string nameBeside(std::string_view input, std::string_view suffix);

// Whether a name ends in ".wav", in any case.
bool isWavName(std::string_view path);

// Writes `recording` to `path` through a temporary file beside it and a
// rename (lib/files/replace_file.hpp), so that the name holds either
// what it held or the whole copy: a .wav name as a WAV file of the sound at
// voi2wav's rate, exactly as voi2wav renders these bytes; any other as a
// voice file of these bytes. False with `error` set when it cannot.
bool saveRecording(const std::string& path, const std::vector<uint8_t>& recording,
                   std::string& error);
// The same, always as a voice file, whatever the name.
bool saveVoiceFile(const std::string& path, const std::vector<uint8_t>& recording,
                   std::string& error);

}  // namespace host
