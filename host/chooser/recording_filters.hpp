// The filters the chooser offers for recordings: the kinds Malvix saves by
// their extensions (host/edit/save_copy.hpp, saveFormatOf), in either case,
// since a chooser's patterns match case by case; and every file, since a
// voice file may have any name.
#pragma once

#include <string_view>
#include <vector>

#include "host/chooser/chooser_request.hpp"

namespace host::chooser {

// For Save As: one filter a kind (a voice file, WAV, FLAC, Ogg Vorbis,
// AIFF) and every file; the kind `proposed`'s extension names first, so
// that the dialog opens on it.
std::vector<FileFilter> saveFilters(std::string_view proposed);

// For Open: every recording Malvix saves, a voice file's own extension, and
// every file.
std::vector<FileFilter> openFilters();

}  // namespace host::chooser
