// libFuzzer target: the input's bytes decide a machine and the three outside
// values (tests/property/UninstallModel.h); the whole uninstall runs on the
// fake and must meet the same reference as the property check.
#include <cstdio>
#include <cstdlib>

#include "tests/property/UninstallModel.h"

using namespace kestrelvin::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteChoices choices(data, size);
  const Case c = Generate(choices);
  const Outcome outcome = RunAndCheck(c);
  if (outcome.failures.empty()) return 0;
  for (const std::string& failure : outcome.failures) std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
  std::fprintf(stderr, "%s%s", c.Describe().c_str(), outcome.state.c_str());
  std::abort();
}
