// The machine services the program is written against: DOS and the
// processor, the runtime's heap, files and process calls, the console and
// the graphics library, and the far and huge pointers and register record
// they take. The program's own names live in namespace malvix.
#pragma once

#include "platform/api/alloc.hpp"
#include "platform/api/conio.hpp"
#include "platform/api/dos.hpp"
#include "platform/api/edit_state.hpp"
#include "platform/api/far_ptr.hpp"
#include "platform/api/graphics.hpp"
#include "platform/api/huge.hpp"
#include "platform/api/huge_ptr.hpp"
#include "platform/api/io.hpp"
#include "platform/api/regpack.hpp"
#include "platform/api/stdlib.hpp"

namespace malvix {
using namespace pc;  // NOLINT(google-build-using-namespace): the program's library
// These names also exist in the host's C library; the program means the
// machine's.
using pc::abort;
using pc::atexit;
using pc::exit;
using pc::lseek;
}  // namespace malvix
