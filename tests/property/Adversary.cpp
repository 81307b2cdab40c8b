#include "tests/property/Adversary.h"

#include <algorithm>
#include <map>
#include <optional>

namespace kestrelvin::model {

using testing::FakePlatform;
using testing::Narrow;

namespace {

// Handles invented for by-path work count up from here. CloseFolder tells them from the fake's own
// by this bound alone, so the two ranges must not meet.
constexpr std::uintptr_t kFirstPathHandle = 0x40000000u;
// Starts at the colon, to be put after a drive letter, and is in capitals because folded paths are
// compared with it exactly.
const std::u16string kSentinels = u":\\SENTINEL";
const std::u16string kStash = u":\\STASH";

// The folder above a folded path, a drive root keeping its separator: "C:\A\B" gives "C:\A",
// "C:\A" gives "C:\", and "C:\" gives "", which ends a walk upwards.
std::u16string ParentKey(const std::u16string& key) {
  const std::size_t cut = key.rfind(u'\\');
  if (cut == std::u16string::npos || key.size() <= 3) return u"";
  return cut == 2 ? key.substr(0, 3) : key.substr(0, cut);
}

std::u16string NameOfKey(const std::u16string& key) { return key.substr(key.rfind(u'\\') + 1); }

std::u16string Number(std::size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The character after the prefix must be a separator, so "C:\AB" is not under "C:\A"; a root such
// as "C:\" already ends in one. `folder` must not be empty, since its last character is read.
bool AtOrUnder(const std::u16string& key, const std::u16string& folder) {
  return key == folder || (key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 &&
                           (folder.back() == u'\\' || key[folder.size()] == u'\\'));
}

bool IsRealFolder(std::uint32_t attributes) {
  return (attributes & attr::kDirectory) && !(attributes & attr::kReparsePoint);
}

// The calls of a folder's removal.
bool IsFileCall(const std::string& op) {
  // Any call not listed here closes the window in BeforeCall, so a new platform call used during a
  // removal has to be added or the swaps are undone too early.
  static const std::set<std::string> ops = {
      "OpenFolderForRemoval", "OpenFolderEntry", "RealPathOf",       "ListFolderEntries",
      "RemoveFile",           "RemoveFolder",    "CloseFolder",      "ReadAttributes",
      "IsOwnProgramFile",     "DeleteAtRestart", "OwnProgramFile"};
  return ops.count(op) > 0;
}

bool IsPlainFile(std::uint32_t attributes) {
  return !(attributes & (attr::kDirectory | attr::kReparsePoint));
}

// The fake, working as an AttackSetup says. By path, a handle the program
// holds is only a path: every step opens that path afresh for the moment it
// takes and closes it again, so nothing stays open and nothing is pinned.
class AttackedPlatform final : public FakePlatform {
 public:
  explicit AttackedPlatform(const AttackSetup& setup) : setup_(setup) {}

  /// The path of the folder being opened for removal, while it is.
  std::u16string opening;

  OpenedFolder OpenFolderForRemoval(const std::u16string& path) override {
    // Set before the base call because the hook that runs during it needs the full UTF-16 path;
    // the call text it gets is narrow.
    opening = path;
    const OpenedFolder opened = FakePlatform::OpenFolderForRemoval(path);
    opening.clear();
    if (opened.handle == kNoFile) return opened;
    if (!setup_.byPath) {
      paths_[opened.handle] = path;
      return opened;
    }
    // The real handle is closed at once and a made-up number stands for the path. Attributes and
    // `deletable` stay as they were at this opening.
    FakePlatform::CloseFolder(opened.handle);
    const FileHandle handle = nextPathHandle_++;
    paths_[handle] = path;
    return {handle, opened.attributes, opened.deletable};
  }

  OpenedFolder OpenFolderEntry(FileHandle parent, const std::u16string& name) override {
    if (!setup_.byPath || !paths_.count(parent))
      return Remember(FakePlatform::OpenFolderEntry(parent, name), parent, name);
    // Goes through the override above, so the child gets a path handle too and is later reopened
    // by its joined path.
    return OpenFolderForRemoval(paths_.at(parent) + u"\\" + name);
  }

  std::u16string RealPathOf(FileHandle folder) override {
    const auto path = paths_.find(folder);
    if (setup_.trustOpenedFolder && path != paths_.end()) {
      // Looked up by the path exactly as it was opened; one that ResolveFolder did not find falls
      // through to the real answer.
      const auto approved = resolved_.find(path->second);
      if (approved != resolved_.end()) return approved->second;
    }
    if (!setup_.byPath || path == paths_.end()) return FakePlatform::RealPathOf(folder);
    return ByPath(folder, [&](FileHandle h) { return FakePlatform::RealPathOf(h); });
  }

  FolderListing ListFolderEntries(FileHandle folder, std::uint32_t attributeMask) override {
    if (!setup_.byPath || !paths_.count(folder))
      return FakePlatform::ListFolderEntries(folder, attributeMask);
    return ByPath(folder,
                  [&](FileHandle h) { return FakePlatform::ListFolderEntries(h, attributeMask); });
  }

  bool RemoveFile(FileHandle parent, const std::u16string& name) override {
    if (!setup_.byPath || !paths_.count(parent)) return FakePlatform::RemoveFile(parent, name);
    return ByPath(parent, [&](FileHandle h) { return FakePlatform::RemoveFile(h, name); });
  }

  bool RemoveFolder(FileHandle folder) override {
    if (!setup_.byPath || !paths_.count(folder)) return FakePlatform::RemoveFolder(folder);
    return ByPath(folder, [&](FileHandle h) { return FakePlatform::RemoveFolder(h); });
  }

  void CloseFolder(FileHandle folder) override {
    const bool byPath = folder >= kFirstPathHandle;
    // A by-path handle has nothing open behind it, so dropping its path is all there is to close.
    paths_.erase(folder);
    if (!byPath) FakePlatform::CloseFolder(folder);
  }

  FolderLookup ResolveFolder(const std::u16string& path) override {
    FolderLookup found = FakePlatform::ResolveFolder(path);
    // A later successful lookup replaces the earlier answer; a failed one leaves it standing.
    if (found.presence == Presence::kThere) resolved_[path] = found.real;
    return found;
  }

 private:
  OpenedFolder Remember(const OpenedFolder& opened, FileHandle parent, const std::u16string& name) {
    const auto path = paths_.find(parent);
    if (opened.handle != kNoFile && path != paths_.end())
      paths_[opened.handle] = path->second + u"\\" + name;
    return opened;
  }

  // Opens the folder's path afresh, runs `step` on what it opened, closes it.
  template <class Step>
  auto ByPath(FileHandle folder, Step step) -> decltype(step(FileHandle{})) {
    // Calls the base class directly because `step` needs a handle the fake itself knows, not
    // another path handle. Callers check that `folder` is in paths_, or at() would throw.
    const OpenedFolder opened = FakePlatform::OpenFolderForRemoval(paths_.at(folder));
    // A folder that can't be opened any more yields an empty value: no entries, an empty path, or
    // false.
    if (opened.handle == kNoFile) return {};
    auto result = step(opened.handle);
    FakePlatform::CloseFolder(opened.handle);
    return result;
  }

  AttackSetup setup_;
  std::map<FileHandle, std::u16string> paths_;     // what each handle was opened as
  std::map<std::u16string, std::u16string> resolved_;  // real paths the guard was told
  FileHandle nextPathHandle_ = kFirstPathHandle;
};

}  // namespace

Adversary::Adversary(const AttackSetup& setup) : setup_(setup) {
  // A stream apart from the generator's: the third number keeps it so even
  // where seed and index are the ones the generator got.
  std::seed_seq sequence{setup.seed, setup.index, 0xAD7E45u};
  engine_.seed(sequence);
}

std::unique_ptr<FakePlatform> Adversary::MakePlatform() const {
  return std::make_unique<AttackedPlatform>(setup_);
}

// Built from where the object started, so it still holds after a rename: "C:\DATA\A.TXT" gives
// "C:\SENTINEL\DATA\A.TXT". Empty for a drive root and for objects that came after Prepare.
std::u16string Adversary::SentinelOf(ObjectId id) const {
  const auto origin = origin_.find(id);
  if (origin == origin_.end() || origin->second.size() <= 3) return u"";
  return origin->second.substr(0, 1) + kSentinels + origin->second.substr(2);
}

void Adversary::Prepare(FakePlatform& platform) {
  // Listed before anything is added, so the copies are not copied in turn.
  const std::vector<FakePlatform::Object> objects = platform.Objects();
  std::set<char16_t> drives;
  for (const FakePlatform::Object& o : objects) {
    if (o.path.size() < 3 || o.path[1] != u':') continue;
    drives.insert(o.path[0]);
    // Roots and links get no copy, but their drive is already noted and still receives both
    // folders.
    if (o.path.size() == 3 || (o.attributes & attr::kReparsePoint)) continue;
    const std::u16string copy = o.path.substr(0, 1) + kSentinels + o.path.substr(2);
    if (o.attributes & attr::kDirectory)
      platform.AddFolder(copy, o.attributes);
    else
      platform.AddFile(copy, o.attributes);
  }
  for (char16_t drive : drives) {
    platform.AddFolder(std::u16string(1, drive) + kSentinels);
    platform.AddFolder(std::u16string(1, drive) + kStash);
  }
  // Listed again so that the sentinels have an origin as well; Candidates uses it to recognise a
  // sentinel file that shows up under a product path.
  for (const FakePlatform::Object& o : platform.Objects()) origin_.emplace(o.id, o.path);
}

void Adversary::Arm(FakePlatform& platform) {
  // The hook keeps references to both objects, so they must outlive it or Disarm must come first.
  platform.beforeCall = [this, &platform](const std::string& call) { BeforeCall(platform, call); };
}

void Adversary::Disarm(FakePlatform& platform) { platform.beforeCall = nullptr; }

bool Adversary::StruckDuring(const std::u16string& folder) const {
  return struck_.count(Narrow(folder)) > 0;
}

void Adversary::BeforeCall(FakePlatform& platform, const std::string& call) {
  // Only the first space splits, so a path with spaces stays whole: "RemoveFolder C:\My App" gives
  // "RemoveFolder" and "C:\My App".
  const std::size_t space = call.find(' ');
  const std::string op = call.substr(0, space);
  const std::string argument = space == std::string::npos ? "" : call.substr(space + 1);
  if (!inWindow_) {
    // A removal starts when the program first opens a folder for it; a
    // change before that is not a race but another machine, which the
    // generator makes.
    if (op != "OpenFolderForRemoval") return;
    // Throws std::bad_cast for a platform that MakePlatform did not make.
    const auto& attacked = dynamic_cast<const AttackedPlatform&>(platform);
    inWindow_ = true;
    window_ = argument;
    const std::optional<FakePlatform::Object> top = platform.ObjectAt(attacked.opening);
    top_ = top ? std::optional<ObjectId>(top->id) : std::nullopt;
    swapped_.clear();
    // One to three swaps for this window. Control then falls through to the draws below, so a swap
    // can come before even the first opening.
    budget_ = 1 + static_cast<int>(engine_() % 3);
    mayPut_ = OneIn(3);
  } else if ((op == "ReadAttributes" && argument == window_) || !IsFileCall(op)) {
    // The program's last look at the folder, or it has moved on.
    Restore(platform);
    // Until this point a further OpenFolderForRemoval belongs to the same window and is booked
    // under its name.
    inWindow_ = false;
    return;
  }
  if (budget_ > 0 && OneIn(5)) Strike(platform);
  if (mayPut_ && OneIn(6)) PutFile(platform);
}

std::vector<Adversary::ObjectId> Adversary::PutDuring(const std::u16string& folder) const {
  const auto at = put_.find(Narrow(folder));
  return at == put_.end() ? std::vector<ObjectId>{} : at->second;
}

// The top folder is found by id, so if it was itself swapped away the file goes into its tree in
// the stash. A top that is a link has no real folder to offer, and nothing is put.
void Adversary::PutFile(FakePlatform& platform) {
  std::u16string top;
  std::vector<std::u16string> folders;
  const std::vector<FakePlatform::Object> objects = platform.Objects();
  for (const FakePlatform::Object& o : objects)
    if (top_ && o.id == *top_) top = o.path;
  if (top.empty()) return;
  for (const FakePlatform::Object& o : objects)
    if (IsRealFolder(o.attributes) && AtOrUnder(o.path, top)) folders.push_back(o.path);
  if (folders.empty()) return;
  const std::u16string file = folders[engine_() % folders.size()] + u"\\notes " + Number(moves_ + 1) + u".txt";
  // A taken name leaves mayPut_ set, so a later call may try again.
  if (platform.ObjectAt(file)) return;
  platform.AddFile(file);
  const ObjectId id = platform.ObjectAt(file)->id;
  made_.insert(id);
  put_[window_].push_back(id);
  mayPut_ = false;
  ++moves_;
}

std::vector<FakePlatform::Object> Adversary::Candidates(const FakePlatform& platform) const {
  const std::vector<FakePlatform::Object> objects = platform.Objects();
  std::u16string top;
  for (const FakePlatform::Object& o : objects)
    if (top_ && o.id == *top_) top = o.path;
  if (top.empty()) return {};
  std::set<std::u16string> above;
  // Collects the folders above the top, without the drive root: "C:\P\Q\QM" gives "C:\P\Q" and
  // "C:\P".
  for (std::u16string k = ParentKey(top); k.size() > 3; k = ParentKey(k)) above.insert(k);

  std::vector<FakePlatform::Object> out;
  for (const FakePlatform::Object& o : objects) {
    if (o.path.size() <= 3) continue;
    const std::u16string drive = o.path.substr(0, 1);
    // Only the stash folder itself is barred; a stashed top's contents can still be struck.
    if (AtOrUnder(o.path, drive + kSentinels) || o.path == drive + kStash) continue;
    const std::u16string sentinel = SentinelOf(o.id);
    // An empty sentinel drops links and files added during the run. The origin test drops hard
    // links already placed, which are sentinel files under a product name. The order matters: at()
    // needs the origin that a non-empty sentinel proves.
    if (sentinel.empty() || AtOrUnder(origin_.at(o.id), drive + kSentinels)) continue;
    const bool inTree = AtOrUnder(o.path, top);
    if (IsRealFolder(o.attributes)) {
      if (!inTree && !above.count(o.path)) continue;
    } else if (!IsPlainFile(o.attributes) || !inTree) {
      continue;
    }
    if (platform.IsPinned(o.path)) continue;
    out.push_back(o);
  }
  return out;
}

void Adversary::Strike(FakePlatform& platform) {
  const std::vector<FakePlatform::Object> all = Candidates(platform);
  if (all.empty()) return;
  // Folders first: above the tree, inside it, then files.
  std::vector<FakePlatform::Object> folders;
  for (const FakePlatform::Object& o : all)
    if (IsRealFolder(o.attributes)) folders.push_back(o);
  // When there are folders, three draws in four choose among them alone and the fourth among
  // everything, so files get their turn.
  const std::vector<FakePlatform::Object>& candidates = !folders.empty() && !OneIn(4) ? folders : all;
  const FakePlatform::Object victim = candidates[engine_() % candidates.size()];
  const std::u16string drive = victim.path.substr(0, 1);
  // The running number keeps equal names apart, as in "C:\STASH\1 DATA" and "C:\STASH\2 DATA".
  const std::u16string stash =
      drive + kStash + u"\\" + Number(moves_ + 1) + u" " + NameOfKey(victim.path);
  const std::u16string sentinel = SentinelOf(victim.id);
  const std::optional<FakePlatform::Object> copy = platform.ObjectAt(sentinel);
  const bool folder = IsRealFolder(victim.attributes);
  // Checked before the rename, so nothing is moved away without a replacement of its own kind.
  // Giving up here costs no budget.
  if (!copy || (folder ? !IsRealFolder(copy->attributes) : !IsPlainFile(copy->attributes))) return;
  if (!platform.Rename(victim.path, stash)) return;
  if (folder)
    platform.AddLink(victim.path, sentinel, true);
  else
    platform.AddHardLink(victim.path, sentinel);
  const ObjectId placed = platform.ObjectAt(victim.path)->id;
  // A hard link's id is that of the sentinel file, which existed before the run; listing it as
  // made would excuse its loss.
  if (folder) made_.insert(placed);
  swapped_.push_back({victim.path, victim.id, placed});
  ++moves_;
  --budget_;
  struck_.insert(window_);
}

void Adversary::Restore(FakePlatform& platform) {
  // Newest first: if "C:\A\F" was swapped and then "C:\A", the folder must be back before "C:\A\F"
  // names the swapped file again.
  for (auto move = swapped_.rbegin(); move != swapped_.rend(); ++move) {
    const std::optional<FakePlatform::Object> at = platform.ObjectAt(move->at);
    // Erases only the very object that was placed. If that fails, the original stays in the stash,
    // as its place is still taken.
    if (at && at->path == move->at && at->id == move->placed && !platform.Erase(move->at)) continue;
    for (const FakePlatform::Object& o : platform.Objects())
      if (o.id == move->moved) {
        // Renamed from wherever it lies now, since a folder moved later may have carried it along.
        // An object that no longer exists is passed over.
        platform.Rename(o.path, move->at);
        break;
      }
  }
  swapped_.clear();
}

}  // namespace kestrelvin::model
