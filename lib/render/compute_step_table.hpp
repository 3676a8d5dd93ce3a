// The computation behind the built-in step table (step_table.hpp), for the
// generator that writes it and for the test that checks it.
#pragma once

#include <vector>

namespace malvix::render {

// kStepTableSize values, row after row.
std::vector<float> computeStepTable();

}  // namespace malvix::render
