/*
 * Picks the kind of file a copy is written as from its name's extension, and writes the recording
 * through the replace-file helpers. saveFormatOf looks up the lower-cased extension in
 * kExtensions; a name it does not find there is a voice file. refusedSaveName, refusedSaveAs and
 * refusedOverInput turn names that cannot be saved into one-line reasons, which are empty when the
 * save may go ahead. saveRecording and saveVoiceFile both go through save, which chooses the
 * encoder in a lambda and the replace helper by whether rules or keepWaiting are given.
 */
#include "host/edit/save_copy.hpp"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "lib/audio/audio_writer.hpp"
#include "lib/files/replace_file.hpp"
#include "lib/files/same_file.hpp"
#include "lib/files/write_all.hpp"
#include "lib/render/render_wav.hpp"

namespace host {

std::string nameBeside(std::string_view input, std::string_view suffix) {
  const std::size_t slash = input.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = input.rfind('.');
  // A dot at or before the name's start lies in a folder or begins a hidden name, so the suffix
  // goes at the end: "a.b/take" gives "a.b/take-edited", and ".voi" gives ".voi-edited".
  if (dot == std::string_view::npos || dot <= nameStart) dot = input.size();
  std::string out(input.substr(0, dot));
  out += suffix;
  out += input.substr(dot);
  return out;
}

bool isWavName(std::string_view path) {
  // A name shorter than four characters cannot hold the extension. Each of the last four
  // characters is lower-cased by hand, so "take.WaV" matches.
  if (path.size() < 4) return false;
  const std::string_view end = path.substr(path.size() - 4);
  const char* wav = ".wav";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != wav[i]) return false;
  }
  return true;
}

namespace {

// One entry of kExtensions, compared with the extension after extensionOf has lower-cased it.
struct Extension {
  std::string_view name;  // lower case, without the dot
  SaveFormat format;
};
// The extensions of audio files: those Malvix writes, and those of formats
// it does not write, which a user would take for audio and must not get a
// voice file under.
constexpr std::array kExtensions = {
    Extension{"voi", SaveFormat::kVoice},    Extension{"wav", SaveFormat::kWav},
    Extension{"flac", SaveFormat::kFlac},    Extension{"ogg", SaveFormat::kOgg},
    Extension{"aiff", SaveFormat::kAiff},    Extension{"aif", SaveFormat::kAiff},
    Extension{"mp3", SaveFormat::kRefused},  Extension{"opus", SaveFormat::kRefused},
    Extension{"oga", SaveFormat::kRefused},  Extension{"m4a", SaveFormat::kRefused},
    Extension{"mp4", SaveFormat::kRefused},  Extension{"aac", SaveFormat::kRefused},
    Extension{"wma", SaveFormat::kRefused},  Extension{"au", SaveFormat::kRefused},
    Extension{"snd", SaveFormat::kRefused},  Extension{"aifc", SaveFormat::kRefused},
    Extension{"caf", SaveFormat::kRefused},  Extension{"w64", SaveFormat::kRefused},
    Extension{"rf64", SaveFormat::kRefused}, Extension{"voc", SaveFormat::kRefused},
    Extension{"wv", SaveFormat::kRefused},   Extension{"ape", SaveFormat::kRefused},
    Extension{"mka", SaveFormat::kRefused},  Extension{"webm", SaveFormat::kRefused},
    Extension{"amr", SaveFormat::kRefused},  Extension{"mid", SaveFormat::kRefused},
    Extension{"midi", SaveFormat::kRefused}, Extension{"spx", SaveFormat::kRefused},
};

// The extension of a name's last part, lower case, without the dot; empty
// for none (a dot at the name's start is none).
std::string extensionOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // "dir.x/take" has its last dot in the folder, so it gives empty; "take.tar.FLAC" gives "flac".
  if (dot == std::string_view::npos || dot <= nameStart) return {};
  std::string out(path.substr(dot + 1));
  // Each character is cast to unsigned char because std::tolower is undefined for negative char
  // values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The kinds of sound libsndfile writes for Malvix.
std::optional<malvix::audio::SoundFormat> soundFormat(SaveFormat format) {
  // Only the formats libsndfile writes map to a SoundFormat; save handles kVoice and kWav itself.
  switch (format) {
    case SaveFormat::kFlac:
      return malvix::audio::SoundFormat::kFlac;
    case SaveFormat::kOgg:
      return malvix::audio::SoundFormat::kOgg;
    case SaveFormat::kAiff:
      return malvix::audio::SoundFormat::kAiff;
    default:
      return std::nullopt;
  }
}

bool save(const std::string& path, const std::vector<uint8_t>& recording, SaveFormat format,
          std::string& error, const KeepWaiting& keepWaiting, uint64_t* size,
          const malvix::files::CopyRules* rules) {
  // A refused name fails before any file is opened, with the reason refusedSaveName gives.
  if (format == SaveFormat::kRefused) {
    error = refusedSaveName(path);
    return false;
  }
  uint64_t written = 0;
  // The replace helper calls this with the descriptor it opened. The lambda must write the whole
  // file, return whether it did, and leave the reason in err.
  const auto write = [&](int fd, std::string& err) {
    bool done = false;
    if (format == SaveFormat::kWav) {
      done = malvix::render::writeVoiceWav(fd, recording.data(), recording.size(),
                                           malvix::render::kWavDefaultRate, err);
    } else if (const auto sound = soundFormat(format)) {
      done = malvix::audio::writeVoiceSound(fd, recording, *sound, err);
    } else {
      done = malvix::files::writeAll(fd, recording, err);
    }
    struct stat st {};
    // The size is read back from the descriptor, so it counts the bytes the encoder produced
    // rather than the recording's length; written stays 0 when fstat fails.
    if (done && ::fstat(fd, &st) == 0) written = static_cast<uint64_t>(st.st_size);
    return done;
  };
  // rules take precedence: with rules, keepWaiting is passed on to replaceCopy, and when neither
  // is given, plain replaceFile is used.
  const bool ok = rules != nullptr
                      ? malvix::files::replaceCopy(path, *rules, write, error, keepWaiting)
                  : keepWaiting ? malvix::files::replaceFileWaiting(path, write, error, keepWaiting)
                                : malvix::files::replaceFile(path, write, error);
  // size is left untouched when the save fails.
  if (ok && size != nullptr) *size = written;
  return ok;
}

}  // namespace

SaveFormat saveFormatOf(std::string_view path) {
  const std::string extension = extensionOf(path);
  for (const Extension& e : kExtensions) {
    if (e.name == extension) return e.format;
  }
  // Any extension that is not listed, or no extension at all, gives a voice file: "take.txt" is
  // saved as voice, while "take.MP3" is refused.
  return SaveFormat::kVoice;
}

std::string refusedSaveName(std::string_view path) {
  if (saveFormatOf(path) != SaveFormat::kRefused) return {};
  // The extension is shown lower-cased, so "song.MP3" names ".mp3".
  return "Malvix cannot write ." + extensionOf(path) +
         " files; it saves .voi (or a name without an audio extension), .wav, .flac, .ogg, "
         ".aiff or .aif";
}

std::string refusedSaveAs(std::string_view saveAs) {
  if (std::string why = refusedSaveName(saveAs); !why.empty()) return why;
  std::error_code error;
  // A trailing slash is refused even when no such folder exists; an error from is_directory counts
  // as not a folder.
  if (saveAs.ends_with('/') || std::filesystem::is_directory(saveAs, error)) {
    return "a folder; Ctrl+S saves to a file's name";
  }
  return {};
}

std::string refusedOverInput(const std::string& saveAs, const std::string& edited) {
  // The names are compared with sameFile rather than as strings; the result is empty whenever
  // sameFile says they differ.
  if (!malvix::files::sameFile(saveAs, edited)) return {};
  return "the file edited itself; copies go to another name";
}

bool saveRecording(const std::string& path, const std::vector<uint8_t>& recording,
                   std::string& error, const KeepWaiting& keepWaiting, uint64_t* size,
                   const malvix::files::CopyRules* rules) {
  return save(path, recording, saveFormatOf(path), error, keepWaiting, size, rules);
}

bool saveVoiceFile(const std::string& path, const std::vector<uint8_t>& recording,
                   std::string& error, const KeepWaiting& keepWaiting, uint64_t* size,
                   const malvix::files::CopyRules* rules) {
  // The format is fixed to kVoice, so even a .wav or .mp3 name gets the voice bytes and is never
  // refused.
  return save(path, recording, SaveFormat::kVoice, error, keepWaiting, size, rules);
}

}  // namespace host
