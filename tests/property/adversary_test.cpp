// The adversary has teeth: a removal that re-resolves full paths at every
// step, run through the same model, the same adversary and the same
// reference, is caught removing what is not the product's in a good share
// of cases; and more often still when the guard's check of the folder it
// opened is switched off. The program as it is passes the same cases
// (property_test.cpp).
#include <gtest/gtest.h>

#include <iostream>

#include "tests/property/Adversary.h"
#include "tests/property/UninstallModel.h"

namespace kestrelvin::model {
namespace {

constexpr std::uint32_t kSeed = 20240611;
constexpr std::uint32_t kCases = 400;

struct Share {
  std::uint32_t caught = 0, raced = 0;
};

Share CatchPathBasedRemoval(bool trustOpenedFolder) {
  Share share;
  for (std::uint32_t index = 0; index < kCases; ++index) {
    RandomChoices choices(kSeed, index);
    const Case c = Generate(choices);
    Adversary adversary({kSeed, index, true, trustOpenedFolder});
    const Outcome outcome = RunAndCheck(c, &adversary);
    share.raced += adversary.Moves() > 0;
    share.caught += outcome.touchedOutside;
  }
  return share;
}

TEST(Adversary, CatchesARemovalByPath) {
  for (const bool trust : {false, true}) {
    const Share share = CatchPathBasedRemoval(trust);
    std::cout << "removal by path" << (trust ? ", opened folder trusted" : "") << ": caught in "
              << share.caught << " of " << kCases << " cases (" << 100 * share.caught / kCases
              << "%), raced in " << share.raced << "\n";
    // Only a case the adversary struck can catch anything, and many cases
    // name no folder that the program would remove at all.
    EXPECT_GE(share.caught * 4, share.raced) << (trust ? "opened folder trusted" : "guard on");
    EXPECT_GE(share.caught * 10, kCases) << (trust ? "opened folder trusted" : "guard on");
  }
}

}  // namespace
}  // namespace kestrelvin::model
