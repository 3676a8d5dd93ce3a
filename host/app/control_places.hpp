// The editor's controls where the program's layout puts them, for the
// window's keys, wheel and following view (host/controls/).
#pragma once

#include "host/controls/control_places.hpp"

namespace host {

ControlPlaces programControlPlaces();

}  // namespace host
