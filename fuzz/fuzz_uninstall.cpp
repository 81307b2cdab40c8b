// libFuzzer target: the input's bytes decide a machine and the three outside
// values (tests/property/UninstallModel.h); the whole uninstall runs on the
// fake and must meet the same reference as the property check, once on a
// quiet machine and once raced by another program (tests/property/
// Adversary.h) whose decisions come from a hash of the input, never from the
// bytes the machine is built from.
#include <cstdio>
#include <cstdlib>

#include "tests/property/Adversary.h"
#include "tests/property/UninstallModel.h"

using namespace kestrelvin::model;

namespace {

std::uint32_t Hash(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

void Check(const Case& c, const Outcome& outcome, const char* how) {
  if (outcome.failures.empty()) return;
  std::fprintf(stderr, "%s:\n", how);
  for (const std::string& failure : outcome.failures) std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
  std::fprintf(stderr, "%s%s", c.Describe().c_str(), outcome.state.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteChoices choices(data, size);
  const Case c = Generate(choices);
  Check(c, RunAndCheck(c), "quiet machine");
  Adversary adversary({Hash(data, size), 0});
  Check(c, RunAndCheck(c, &adversary), "raced by another program");
  return 0;
}
