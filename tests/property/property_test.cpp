// Whatever the three outside values hold, the uninstall touches nothing
// outside the folders they plainly name, keeps away from the machine's own
// folders, and says truthfully what it left; so too while another program
// swaps the folders being removed for links (Adversary.h). Machines and
// values come from a fixed-seed generator:
//   KESTRELVIN_PROPERTY_SEED   another seed (default 20240611)
//   KESTRELVIN_PROPERTY_CASES  how many cases (default 2500)
//   KESTRELVIN_PROPERTY_CASE   run this one case index only
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/property/Adversary.h"
#include "tests/property/UninstallModel.h"

namespace kestrelvin::model {
namespace {

std::uint32_t FromEnvironment(const char* name, std::uint32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

struct Range {
  std::uint32_t seed, first, last;
};

Range CasesFromEnvironment() {
  const std::uint32_t seed = FromEnvironment("KESTRELVIN_PROPERTY_SEED", 20240611);
  const std::uint32_t count = FromEnvironment("KESTRELVIN_PROPERTY_CASES", 2500);
  const char* single = std::getenv("KESTRELVIN_PROPERTY_CASE");
  if (single && *single) {
    const auto index = static_cast<std::uint32_t>(std::strtoul(single, nullptr, 10));
    return {seed, index, index + 1};
  }
  return {seed, 0, count};
}

// Runs each case of `range` in order through `check`, which gives its
// outcome, and fails the test with each one that broke a rule, with how to
// run it alone; stops after the third. Returns how many cases ran.
template <typename Check>
std::uint32_t CheckCases(const Range& range, Check check) {
  std::uint32_t run = 0, failed = 0;
  for (std::uint32_t index = range.first; index < range.last && failed < 3; ++index, ++run) {
    RandomChoices choices(range.seed, index);
    const Case c = Generate(choices);
    const Outcome outcome = check(index, c);
    if (outcome.failures.empty()) continue;
    ++failed;
    ADD_FAILURE() << "seed " << range.seed << " case " << index
                  << " (replay: KESTRELVIN_PROPERTY_SEED=" << range.seed
                  << " KESTRELVIN_PROPERTY_CASE=" << index << ")\n"
                  << Report(c, outcome);
  }
  return run;
}

TEST(UninstallProperty, HoldsWhileAnotherProgramSwapsFoldersForLinks) {
  const Range range = CasesFromEnvironment();
  std::uint32_t raced = 0, moves = 0;
  const std::uint32_t run = CheckCases(range, [&](std::uint32_t index, const Case& c) {
    Adversary adversary({range.seed, index});
    const Outcome outcome = RunAndCheck(c, &adversary);
    raced += adversary.Moves() > 0;
    moves += static_cast<std::uint32_t>(adversary.Moves());
    return outcome;
  });
  std::cout << run << " cases, seed " << range.seed << ": raced in " << raced << " ("
            << 100 * raced / std::max(run, 1u) << "%), " << moves << " swaps\n";
  // The adversary must strike often, or the check proves nothing.
  if (run >= 100) {
    EXPECT_GE(raced * 4, run) << "too few cases are raced";
  }
}

TEST(UninstallProperty, TouchesOnlyTheNamedProductFoldersAndReportsWhatIsLeft) {
  const Range range = CasesFromEnvironment();
  std::uint32_t removed = 0, leftForSafety = 0, saidMachine = 0;
  const std::uint32_t run = CheckCases(range, [&](std::uint32_t, const Case& c) {
    const Outcome outcome = RunAndCheck(c);
    removed += outcome.removedSomething;
    leftForSafety += outcome.leftForSafety;
    saidMachine += outcome.saidMachine;
    return outcome;
  });

  std::cout << run << " cases, seed " << range.seed << ": something removed in " << removed
            << " (" << 100 * removed / std::max(run, 1u) << "%), a folder left for safety in "
            << leftForSafety << " (" << 100 * leftForSafety / std::max(run, 1u)
            << "%), a folder of the machine's said apart in " << saidMachine << " ("
            << 100 * saidMachine / std::max(run, 1u) << "%)\n";
  if (run >= 100) {
    // Both kinds of case must be common, or the generator proves nothing.
    EXPECT_GE(removed * 10, run) << "too few cases remove anything";
    EXPECT_GE(leftForSafety * 10, run) << "too few cases refuse a folder";
    EXPECT_GE(saidMachine * 10, run) << "too few cases name a folder of the machine's";
  }
}

}  // namespace
}  // namespace kestrelvin::model
