// When malvix offers the installed demo after a failed start: decided by
// the kind of failure the machine noted and the name the program opened,
// never by the wording of the failure's line.
#include "host/app/abnormal_end.hpp"

#include <gtest/gtest.h>

namespace {

TEST(AbnormalEnd, TheDemoIsOfferedForAMissingVoiceFileWithNoFileNamed) {
  using K = pc::FailureKind;
  const std::string missing = "cannot open C:ZAR.VOI: there is no file ZAR.VOI (in any case) in /a";
  struct Case {
    const char* what;
    pc::Failure cause;
    bool fileGiven;
    bool offered;
  };
  const Case cases[] = {
      {"C:ZAR.VOI not found, no FILE named", {K::kFileNotFound, "C:ZAR.VOI", missing}, false, true},
      {"C:ZAR.VOI not found, a FILE named", {K::kFileNotFound, "C:ZAR.VOI", missing}, true, false},
      {"another file not found", {K::kFileNotFound, "C:OTHER.VOI", "cannot open"}, false, false},
      {"C:ZAR.VOI there but not opened, in the same words",
       {K::kFileNotOpened, "C:ZAR.VOI", missing},
       false,
       false},
      {"a read that failed", {K::kFileNotRead, {}, "cannot read /a/ZAR.VOI"}, false, false},
      {"memory refused", {K::kMemoryRefused, {}, "too little memory"}, false, false},
      {"no mouse driver", {K::kNoMouseDriver, {}, "no mouse driver is loaded"}, false, false},
      {"an 8086", {K::kOldProcessor, {}, "the processor is an 8086"}, false, false},
      {"nothing noted", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::offersInstalledDemo(c.cause, c.fileGiven), c.offered);
  }
}

}  // namespace
