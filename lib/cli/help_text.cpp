/*
 * Joins the help parts in order, standard options after the program's own, notes only when given.
 */
#include "lib/cli/help_text.hpp"

namespace malvix::cli {

std::string helpText(const Help& help) {
  std::string text =
      help.about + "\n" + help.optionsHeading + help.options + kStandardOptionsHelp + "\n";
  if (!help.notes.empty()) text += help.notes + "\n";
  return text + "Exit status: " + help.exitStatus;
}

}  // namespace malvix::cli
