// The facts the save place decides by (host/edit/save_place.hpp), found
// on this system: the data folder from the environment, whether the name's
// folder is a package's (its real path) and whether it can be written.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/edit/save_place.hpp"
#include "host/edit/work_policy.hpp"

namespace host {

// Malvix's data folder from $XDG_DATA_HOME and $HOME.
std::string dataFolder();

// The facts for the name `wanted`, which Malvix chose when `chosen`;
// `packageFolders` are the installed package's folders besides /usr.
PlaceFacts placeFacts(const std::string& wanted, const std::vector<std::string>& packageFolders,
                      bool chosen);

// Makes `folder` with its missing parents, each mode 0700 (only the user
// reads what is saved there); false with `error` set when it cannot, or
// when the folder, or a link standing for it, is not the user's own.
bool makeFolder(const std::string& folder, std::string& error);

// The longest file name the folder of `wanted` takes.
std::size_t nameMaxOf(const std::string& wanted);

// What is at `name`, a link not followed; `writtenByUs` as given.
NameState nameState(const std::string& name, bool writtenByUs);

// The mode of the input file `input`; none when it is no regular file (a
// stream, a FIFO, a device) or cannot be looked at.
std::optional<mode_t> inputMode(const std::string& input);

}  // namespace host
