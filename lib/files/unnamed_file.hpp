// A temporary file that never has a name anyone else can see.
#pragma once

#include <string>

namespace malvix::files {

// A new file in `folder`, open for reading and writing (close-on-exec),
// without a name: made unnamed (O_TMPFILE), or where the file system has no
// unnamed files, made as `prefix`-XXXXXX and removed at once. Its descriptor,
// or -1 with errno set when no file can be made there.
int openUnnamedFile(const std::string& folder, const std::string& prefix);

}  // namespace malvix::files
