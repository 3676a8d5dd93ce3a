// The facts the save place decides by (host/edit/save_place.hpp), found
// on this system: the data folder from the environment, whether the name's
// folder is a package's (its real path) and whether it can be written.
#pragma once

#include <string>
#include <vector>

#include "host/edit/save_place.hpp"

namespace host {

// Malvix's data folder from $XDG_DATA_HOME and $HOME.
std::string dataFolder();

// The facts for the name `wanted`; `packageFolders` are the installed
// package's folders besides /usr.
PlaceFacts placeFacts(const std::string& wanted, const std::vector<std::string>& packageFolders);

// Makes `folder` with its missing parents, each mode 0700 (only the user
// reads what is saved there); false with `error` set when it cannot.
bool makeFolder(const std::string& folder, std::string& error);

}  // namespace host
