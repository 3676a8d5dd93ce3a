// What kind of file a file is, from its first bytes: a voice file has no
// header at all (its first byte is already sound), so a file that begins
// with a known audio format's header is plainly not one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace malvix::voice {

// How many of a file's first bytes audioFormatOf looks at; fewer are
// enough for most formats (an MP3 stream without a tag needs its first two
// frames).
inline constexpr std::size_t kKindHeadBytes = 4096;

// Up to `count` of the first bytes of the regular file open as `fd`, read
// where they are (the file's position stays as it was): fewer when the file
// is shorter or a read fails.
std::vector<uint8_t> headOfFile(int fd, std::size_t count = kKindHeadBytes);

// The name of the format whose header `head` (a file's first bytes) begins
// with, as a user knows it ("WAV audio", "FLAC audio", "MP3 audio"), or
// nullopt when it begins with no header known here, as a voice file does.
std::optional<std::string> audioFormatOf(std::span<const uint8_t> head);

// The file name `path` as a command's operand the shell takes back as the
// same one word: as it is when it holds only characters the shell leaves
// alone, else in single quotes (a quote inside as '\''): "my talk.wav"
// becomes "'my talk.wav'"; with control characters (a newline) as $'...'
// with escapes ($'two\nlines.wav'), so that it stays on one line; a name
// that begins with '-' as ./-name, so that no command takes it for an
// option. Every command a message suggests quotes its names so.
std::string shellQuoted(const std::string& path);

// The command that converts the audio file `path` into a voice file, its
// names quoted for the shell: "wav2voi speech.wav speech.voi".
std::string conversionCommand(const std::string& path);

// The line a tool that reads voice files writes when given the audio file
// `name` of `format`, the same in every tool: "voi2wav: speech.wav is WAV
// audio, not a voice file; convert it first: wav2voi speech.wav speech.voi".
std::string notVoiceFileLine(const std::string& program, const std::string& name,
                             const std::string& format);

}  // namespace malvix::voice
