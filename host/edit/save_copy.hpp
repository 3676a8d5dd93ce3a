// Saving a copy of the editor's recording: where it goes by default, the
// kind of file its name asks for, and writing it as that: a voice file, or
// the sound voi2wav renders as WAV, FLAC, Ogg Vorbis or AIFF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/files/replace_file.hpp"

namespace host {

// `input` with `suffix` put before its extension, in its folder:
// "ZAR.VOI" and "-edited" give "ZAR-edited.VOI", "dir/take" gives
// "dir/take-edited". A name's only dot at its start (".voi") is no
// extension.
std::string nameBeside(std::string_view input, std::string_view suffix);

// Whether a name ends in ".wav", in any case.
bool isWavName(std::string_view path);

// The kind of file a name asks for, by its extension in any case: .wav,
// .flac, .ogg, .aiff and .aif the sound (WAV and FLAC also carry the voice
// bits, so that opening them again loses nothing); .voi, and any name
// without an audio extension, a voice file; an audio extension Malvix does
// not write (.mp3, .opus, .au, ...) none.
enum class SaveFormat { kVoice, kWav, kFlac, kOgg, kAiff, kRefused };
SaveFormat saveFormatOf(std::string_view path);

// Why a copy cannot be saved as `path`, in one line naming its extension
// and those Malvix writes; empty when it can.
std::string refusedSaveName(std::string_view path);

// Why the user's own name for copies (-o, MALVIX_SAVE_AS, Save As) cannot
// be where Ctrl+S saves: its extension is one Malvix does not write, or it
// is a folder (a copy named after the folder would go elsewhere); empty
// when it can.
std::string refusedSaveAs(std::string_view saveAs);

// Why the user's own name cannot take copies of `edited`: it is the file
// edited itself (through a link too); empty when it is another file.
std::string refusedOverInput(const std::string& saveAs, const std::string& edited);

// Writes `recording` to `path` through a temporary file beside it and a
// rename (lib/files/replace_file.hpp), so that the name holds either
// what it held or the whole copy, in the kind saveFormatOf gives: the sound
// at voi2wav's rate, exactly as voi2wav renders these bytes, or a voice
// file of these bytes. `size`, when given, is set to the bytes of the file
// written. False with `error` set when it cannot, or when the name is
// refused. A FIFO, a device or standard output is written without ever
// blocking for long: while it does not take the bytes, `keepWaiting` is
// asked about every 100 ms, and false gives the save up
// (lib/files/replace_file.hpp, replaceFileWaiting); an empty `keepWaiting`
// waits as long as it takes. With `rules`, the name is written as
// replaceCopy writes it: a name Malvix chose is never followed nor written
// into, and a new file gets the copy's mode.
using KeepWaiting = std::function<bool()>;
bool saveRecording(const std::string& path, const std::vector<uint8_t>& recording,
                   std::string& error, const KeepWaiting& keepWaiting, uint64_t* size = nullptr,
                   const malvix::files::CopyRules* rules = nullptr);
// The same, always as a voice file, whatever the name (the recovery copy).
bool saveVoiceFile(const std::string& path, const std::vector<uint8_t>& recording,
                   std::string& error, const KeepWaiting& keepWaiting, uint64_t* size = nullptr,
                   const malvix::files::CopyRules* rules = nullptr);

}  // namespace host
