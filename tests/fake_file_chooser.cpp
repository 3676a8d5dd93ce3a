// A desktop portal's file chooser of the tests' own, on the session bus in
// DBUS_SESSION_BUS_ADDRESS: it owns org.freedesktop.portal.Desktop, writes
// on standard output what each SaveFile or OpenFile asked (one line a
// thing), and answers as its argument says:
//   uri=URI   response 0 with URI as the one entry of "uris" (after a
//             "current_filter")
//   none      response 0 with no "uris"
//   cancel    response 1
//   error     response 2
//   hold      no response; a Request.Close is written as "closed PATH"
//   absent    owns the name but has no file chooser at all
// "ready" is written once the name is owned.
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string answer;

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The portal's request path for the caller of `call` and its token.
std::string handleOf(sd_bus_message* call, const std::string& token) {
  std::string sender = sd_bus_message_get_sender(call) + 1;  // without ':'
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

// Writes a filter list "name: patterns; ..." from a(sa(us)).
int sayFilters(sd_bus_message* m, const char* key) {
  const bool list = std::strcmp(key, "filters") == 0;
  int r = sd_bus_message_enter_container(m, 'v', list ? "a(sa(us))" : "(sa(us))");
  if (list && r >= 0) r = sd_bus_message_enter_container(m, 'a', "(sa(us))");
  std::string line = key;
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "sa(us)")) > 0) {
    const char* name = nullptr;
    sd_bus_message_read(m, "s", &name);
    line += std::string(" [") + name + ":";
    sd_bus_message_enter_container(m, 'a', "(us)");
    unsigned kind = 0;
    const char* pattern = nullptr;
    while (sd_bus_message_read(m, "(us)", &kind, &pattern) > 0) {
      line += " " + std::to_string(kind) + "," + pattern;
    }
    sd_bus_message_exit_container(m);
    sd_bus_message_exit_container(m);
    line += "]";
    if (!list) break;
  }
  if (list) sd_bus_message_exit_container(m);
  say(line);
  return sd_bus_message_exit_container(m);
}

// Writes one option; gives the handle token through `token`.
int sayOption(sd_bus_message* m, const char* key, std::string& token) {
  const std::string k = key;
  if (k == "handle_token" || k == "current_name") {
    const char* value = nullptr;
    int r = sd_bus_message_read(m, "v", "s", &value);
    if (k == "handle_token") token = value;
    say(k + " " + value);
    return r;
  }
  if (k == "modal") {
    int value = 0;
    const int r = sd_bus_message_read(m, "v", "b", &value);
    say("modal " + std::to_string(value));
    return r;
  }
  if (k == "current_folder") {
    const void* bytes = nullptr;
    std::size_t size = 0;
    sd_bus_message_enter_container(m, 'v', "ay");
    const int r = sd_bus_message_read_array(m, 'y', &bytes, &size);
    const auto* text = static_cast<const char*>(bytes);
    const bool ended = size > 0 && text[size - 1] == '\0';
    say("current_folder " + std::string(text, ended ? size - 1 : size) +
        (ended ? " (NUL-ended)" : " (not NUL-ended)"));
    sd_bus_message_exit_container(m);
    return r;
  }
  if (k == "filters" || k == "current_filter") return sayFilters(m, key);
  say("other " + k);
  return sd_bus_message_skip(m, "v");
}

int respond(sd_bus* bus, const std::string& handle) {
  if (answer == "hold") return 0;
  if (answer == "cancel" || answer == "error") {
    return sd_bus_emit_signal(bus, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                              "ua{sv}", answer == "cancel" ? 1U : 2U, 0);
  }
  if (answer == "none") {
    return sd_bus_emit_signal(bus, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                              "ua{sv}", 0U, 0);
  }
  // The filter in use comes first, as a portal may give it: it is to be
  // passed over.
  const std::string uri = answer.substr(4);
  return sd_bus_emit_signal(bus, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                            "ua{sv}", 0U, 2, "current_filter", "(sa(us))", "WAV audio (.wav)", 1,
                            0U, "*.wav", "uris", "as", 1, uri.c_str());
}

int onChoose(sd_bus_message* call, void* /*data*/, sd_bus_error* /*error*/) {
  say(std::string("method ") + sd_bus_message_get_member(call));
  const char* parent = nullptr;
  const char* title = nullptr;
  sd_bus_message_read(call, "ss", &parent, &title);
  say(std::string("parent ") + parent);
  say(std::string("title ") + title);
  std::string token;
  sd_bus_message_enter_container(call, 'a', "{sv}");
  while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
    const char* key = nullptr;
    sd_bus_message_read(call, "s", &key);
    sayOption(call, key, token);
    sd_bus_message_exit_container(call);
  }
  sd_bus_message_exit_container(call);
  const std::string handle = handleOf(call, token);
  sd_bus* bus = sd_bus_message_get_bus(call);
  const int r = sd_bus_reply_method_return(call, "o", handle.c_str());
  return r < 0 ? r : respond(bus, handle);
}

int onClose(sd_bus_message* call, void* /*data*/, sd_bus_error* /*error*/) {
  say(std::string("closed ") + sd_bus_message_get_path(call));
  return sd_bus_reply_method_return(call, "");
}

const sd_bus_vtable kChooser[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("SaveFile", "ssa{sv}", "o", onChoose, 0),
    SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", onChoose, 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kRequest[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Close", "", "", onClose, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: fake_file_chooser uri=URI|none|cancel|error|hold|absent\n", stderr);
    return 2;
  }
  answer = argv[1];
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  if (answer != "absent") {
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/portal/desktop",
                             "org.freedesktop.portal.FileChooser", kChooser, nullptr);
    sd_bus_add_fallback_vtable(bus, nullptr, "/org/freedesktop/portal/desktop/request",
                               "org.freedesktop.portal.Request", kRequest, nullptr, nullptr);
  }
  if (sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) < 0) return 1;
  say("ready");
  for (;;) {
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0) return 1;
    if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
  }
}
