// ALSA's own messages kept off standard error (unless MALVIX_DEBUG=1):
// alsa-lib writes every error it meets while SDL looks for a card, eight
// lines for a machine without one, through its error handler. The handler
// is set to one that says nothing, in the library SDL loads.
#pragma once

namespace host {

// Sets ALSA's error handler to a silent one, once, before SDL's audio
// starts. Does nothing where alsa-lib is not installed.
void quietAlsa();

}  // namespace host
