// Another program on the machine that races the uninstall: while a product
// folder is being removed, before any call the program makes, it may rename
// a folder of the product's trees (or one above them, up to the drive) out
// of the way and put a link to a sentinel in its place, or swap a file for a
// hard link to a sentinel file. The sentinels are a copy of the machine's
// tree made before the run: nothing in them belongs to the product.
//
// The fake runs one call at a time, so "before any call" is the whole model
// of timing; on Windows an opportunistic lock gives another program that
// moment. Open handles pin their own object (they are opened without sharing
// delete): the adversary leaves a pinned object alone, and nothing else.
//
// It may also put a new file of its own, which is no shortcut, into a
// folder of the tree: one that appears after the program looked at what the
// folder holds. In a Start-menu group such a file must survive.
//
// Its decisions come from a random stream of its own, never from the
// generator's Choices, so that the same bytes still build the same machine.
// When the program takes its last look at the folder (asks whether it is
// still there) or moves on to other work, the adversary first puts back
// what it moved, so that the answer and the closing message are about the
// machine as it stays.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/fake/FakePlatform.h"

namespace kestrelvin::model {

struct AttackSetup {
  /// The adversary's own random stream.
  std::uint32_t seed = 0, index = 0;
  /// Every step of the removal re-resolves the full path of its folder (a
  /// listing or a deletion opens the folder by path, follows nothing
  /// explicitly, holds nothing open between steps): how folder trees were
  /// removed before they were removed by handle. The program's logic is
  /// unchanged; only the platform under it works by path.
  bool byPath = false;
  /// The real path of a folder opened for removal is reported as the one
  /// the guard approved: the guard's check of what was opened does nothing.
  bool trustOpenedFolder = false;
};

class Adversary {
 public:
  using ObjectId = testing::FakePlatform::ObjectId;

  explicit Adversary(const AttackSetup& setup);

  /// The platform the run uses, working as `setup` says.
  std::unique_ptr<testing::FakePlatform> MakePlatform() const;

  /// Adds the sentinels and the adversary's own folder to the machine set up
  /// on `platform`, before its state is recorded.
  void Prepare(testing::FakePlatform& platform);

  /// Acts before the platform's calls from now on.
  void Arm(testing::FakePlatform& platform);
  void Disarm(testing::FakePlatform& platform);

  /// Renames, swaps and files put in made.
  std::size_t Moves() const { return moves_; }
  /// What the adversary made: its links, whose removal is nobody's loss,
  /// and the files it put in (PutDuring: those in a group must stay).
  const std::set<ObjectId>& Made() const { return made_; }
  /// True when it changed something while the folder opened for removal as
  /// `folder` was being removed.
  bool StruckDuring(const std::u16string& folder) const;
  /// The files it put into the tree of the folder opened for removal as
  /// `folder`, while it was being removed.
  std::vector<ObjectId> PutDuring(const std::u16string& folder) const;

 private:
  struct Move {
    std::u16string at;     // folded path of what was swapped
    ObjectId moved;        // the object renamed out of the way
    ObjectId placed;       // the link (or the sentinel file) put at `at`
  };

  void BeforeCall(testing::FakePlatform& platform, const std::string& call);
  void Strike(testing::FakePlatform& platform);
  void PutFile(testing::FakePlatform& platform);
  std::vector<testing::FakePlatform::Object> Candidates(const testing::FakePlatform& platform) const;
  void Restore(testing::FakePlatform& platform);
  std::u16string SentinelOf(ObjectId id) const;
  bool OneIn(std::uint32_t n) { return engine_() % n == 0; }

  AttackSetup setup_;
  std::mt19937 engine_;
  std::map<ObjectId, std::u16string> origin_;  // folded path of each object before the run
  std::size_t moves_ = 0;
  std::set<ObjectId> made_;

  // The removal under way: the folder as the program opened it, the object
  // that was there, what was swapped since.
  bool inWindow_ = false;
  std::string window_;
  std::optional<ObjectId> top_;
  std::vector<Move> swapped_;
  int budget_ = 0;
  std::set<std::string> struck_;  // windows with a move
  bool mayPut_ = false;
  std::map<std::string, std::vector<ObjectId>> put_;  // window -> files put in
};

}  // namespace kestrelvin::model
