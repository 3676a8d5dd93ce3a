/*
 * Writes a FileChooser request into a method call and reads a Response signal back through
 * sd-bus's container API. Each step runs only while the one before succeeded, so the first
 * negative result is carried to the end. Every container opened is closed in reverse order.
 * Options are dict entries around variants, built by openEntry and closeEntry; readResponse walks
 * the results dictionary the same way and keeps only "uris".
 */
#include "host/chooser/portal_message.hpp"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace host::chooser {

std::string portalParent(uint64_t window) {
  // Zero gives the empty parent string.
  if (window == 0) return {};
  std::array<char, 32> text{};
  // 32 bytes hold "x11:", up to 16 hex digits and the NUL.
  std::snprintf(text.data(), text.size(), "x11:%" PRIx64, window);
  return text.data();
}

std::string requestPath(const std::string& uniqueName, const std::string& token) {
  // Object path elements allow only letters, digits and '_'. That is why the leading ':' is
  // dropped and dots become underscores.
  std::string sender = uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName;
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

namespace {

// Opens the dictionary entry `key` holding a variant of `signature`.
int openEntry(sd_bus_message* m, const char* key, const char* signature) {
  int r = sd_bus_message_open_container(m, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append_basic(m, 's', key);
  if (r >= 0) r = sd_bus_message_open_container(m, 'v', signature);
  return r;
}

int closeEntry(sd_bus_message* m) {
  const int r = sd_bus_message_close_container(m);
  // Closes the variant, then the dict entry, the reverse of openEntry's order.
  return r < 0 ? r : sd_bus_message_close_container(m);
}

// A filter as the portal takes one: (name, [(0, glob), ...]).
int appendFilter(sd_bus_message* m, const FileFilter& filter) {
  int r = sd_bus_message_open_container(m, 'r', "sa(us)");
  if (r >= 0) r = sd_bus_message_append_basic(m, 's', filter.name.c_str());
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(us)");
  for (const std::string& pattern : filter.patterns) {
    // The 0 before each pattern marks it as a glob in the portal's filter format.
    if (r >= 0) r = sd_bus_message_append(m, "(us)", 0U, pattern.c_str());
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  // Closes the pattern array, then the filter's struct.
  return r < 0 ? r : sd_bus_message_close_container(m);
}

int appendFilters(sd_bus_message* m, const std::vector<FileFilter>& filters) {
  int r = openEntry(m, "filters", "a(sa(us))");
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(sa(us))");
  for (const FileFilter& filter : filters) {
    if (r >= 0) r = appendFilter(m, filter);
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = closeEntry(m);
  if (r >= 0) r = openEntry(m, "current_filter", "(sa(us))");
  // filters.front() needs a non-empty list, which appendOptions checks before calling here. The
  // first filter is also sent as the one selected.
  if (r >= 0) r = appendFilter(m, filters.front());
  return r < 0 ? r : closeEntry(m);
}

int appendString(sd_bus_message* m, const char* key, const std::string& value) {
  int r = openEntry(m, key, "s");
  if (r >= 0) r = sd_bus_message_append_basic(m, 's', value.c_str());
  return r < 0 ? r : closeEntry(m);
}

int appendOptions(sd_bus_message* m, const ChooserRequest& request, const std::string& token) {
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r >= 0) r = appendString(m, "handle_token", token);
  if (r >= 0) r = openEntry(m, "modal", "b");
  if (r >= 0) r = sd_bus_message_append(m, "b", 1);
  if (r >= 0) r = closeEntry(m);
  if (r >= 0 && request.mode == ChooserMode::kSave) {
    r = appendString(m, "current_name", request.name);
  }
  if (r >= 0 && !request.folder.empty()) {
    r = openEntry(m, "current_folder", "ay");
    // The folder's bytes and the NUL that ends them.
    if (r >= 0)
      r = sd_bus_message_append_array(m, 'y', request.folder.c_str(), request.folder.size() + 1);
    if (r >= 0) r = closeEntry(m);
  }
  if (r >= 0 && !request.filters.empty()) r = appendFilters(m, request.filters);
  return r < 0 ? r : sd_bus_message_close_container(m);
}

}  // namespace

int appendRequest(sd_bus_message* call, const ChooserRequest& request, const std::string& token) {
  const std::string parent = portalParent(request.parentWindow);
  const int r = sd_bus_message_append(call, "ss", parent.c_str(), request.title.c_str());
  return r < 0 ? r : appendOptions(call, request, token);
}

namespace {

// Reads the variant of "uris" (an array of strings) into `uris`.
int readUris(sd_bus_message* m, std::vector<std::string>& uris) {
  int r = sd_bus_message_enter_container(m, 'v', "as");
  if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "s");
  const char* uri = nullptr;
  while (r >= 0 && (r = sd_bus_message_read_basic(m, 's', &uri)) > 0) uris.emplace_back(uri);
  if (r >= 0) r = sd_bus_message_exit_container(m);
  return r < 0 ? r : sd_bus_message_exit_container(m);
}

}  // namespace

int readResponse(sd_bus_message* signal, PortalResponse& response) {
  int r = sd_bus_message_read_basic(signal, 'u', &response.code);
  if (r >= 0) r = sd_bus_message_enter_container(signal, 'a', "{sv}");
  // enter_container returns 0 when the dictionary has no more entries, so the loop ends with r at
  // 0.
  while (r >= 0 && (r = sd_bus_message_enter_container(signal, 'e', "sv")) > 0) {
    const char* key = nullptr;
    r = sd_bus_message_read_basic(signal, 's', &key);
    if (r >= 0) {
      r = std::string_view(key) == "uris" ? readUris(signal, response.uris)
                                          : sd_bus_message_skip(signal, "v");
    }
    if (r >= 0) r = sd_bus_message_exit_container(signal);
  }
  return r < 0 ? r : sd_bus_message_exit_container(signal);
}

}  // namespace host::chooser
