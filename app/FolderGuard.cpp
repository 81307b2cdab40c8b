#include "app/FolderGuard.h"

#include "app/ProductStrings.h"
#include "app/basRegistry.h"

namespace kestrelvin {

const std::vector<std::u16string> ProtectedFolderTails = {
    u"",
    u":\\",
    u":\\Windows\\",
    u":\\Archivos de programa\\",
    u":\\Program Files\\",
    u":\\Mis documentos\\",
    u":\\My documents\\",
};

// No API names these folders; they are kept here, in one place.
//
// Windows' own folders under ProgramData and Common Files: the shared data
// and components of Windows itself (and the legacy links ProgramData keeps
// for old programs). A product keeps a folder of its own beside them, such
// as Common Files\QuintelMarrow, which stays removable.
const std::vector<std::u16string> WindowsSharedFolderNames = {
    u"Microsoft",  u"Packages",     u"regid.1991-06.com.microsoft", u"USOPrivate",
    u"USOShared",  u"ssh",          u"Application Data",            u"Desktop",
    u"Documents",  u"Favorites",    u"Start Menu",                  u"Templates",
    u"Microsoft Shared", u"System", u"Services",                    u"SpeechEngines",
};

// Windows' own folders in Program Files, of either view: what Windows
// itself installs there, from XP's to Windows 11's (Internet Explorer,
// WordPad under Windows NT, Defender, the Store's apps and the .NET
// Framework's build tools, Edge and its updater under Microsoft, and the
// rest), and what its servicing adds (Microsoft Update Health Tools,
// Uninstall Information). Common Files is not among them: Windows keeps its
// own folders inside it (WindowsSharedFolderNames), beside a product's.
const std::vector<std::u16string> WindowsProgramFilesFolderNames = {
    u"Internet Explorer",     u"Windows NT",             u"Windows Defender",
    u"Windows Defender Advanced Threat Protection",      u"Windows Mail",
    u"Windows Media Player",  u"Windows Photo Viewer",   u"Windows Sidebar",
    u"WindowsPowerShell",     u"ModifiableWindowsApps",  u"WindowsApps",
    u"Windows Portable Devices", u"Microsoft Update Health Tools",
    u"Windows Multimedia Platform", u"Windows Security",  u"Windows Journal",
    u"Windows Calendar",      u"Windows Collaboration",  u"Windows Photo Gallery",
    u"Movie Maker",           u"DVD Maker",
    u"Microsoft Games",       u"Microsoft.NET",          u"Reference Assemblies",
    u"MSBuild",               u"Microsoft",              u"Uninstall Information",
    u"Outlook Express",       u"NetMeeting",             u"Messenger",
    u"MSN Gaming Zone",       u"Online Services",        u"ComPlus Applications",
    u"WindowsUpdate",         u"microsoft frontpage",    u"xerox",
};

// The Programs folder of a profile, as Windows has laid it out since
// Vista, and the groups Windows lays out in it in every profile (the
// default profile's, copied into each new one): Startup, and the groups
// of its own tools, by the names they have on disk (Accessories, System
// Tools, ...) and by the names the Start menu has shown them under since
// Windows 10 (Windows Accessories, Windows System, ...), for a profile
// copied from one where they are written so.
const std::u16string StartMenuProgramsInProfile =
    u"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const std::vector<std::u16string> WindowsProgramsFolderNames = {
    u"Startup",           u"Accessibility",         u"Accessories",
    u"Administrative Tools", u"Maintenance",        u"System Tools",
    u"Windows PowerShell", u"Windows Accessories",  u"Windows Administrative Tools",
    u"Windows Ease of Access", u"Windows System",   u"Windows Tools",
    u"Tablet PC",         u"Games",
};

// The hidden folders at a drive's root where Windows keeps the recycle bin,
// restore points, recovery and boot files and upgrade data, and where its
// installer keeps what it needs to roll an installation back. (The hidden
// "Documents and Settings" is a link to the profiles root, judged where it
// leads; on old systems it is the profiles root itself.)
const std::vector<std::u16string> DriveRootSystemNames = {
    u"$Recycle.Bin", u"RECYCLER",    u"System Volume Information", u"Recovery",
    u"Boot",         u"Config.Msi",  u"$WinREAgent",               u"$Windows.~BT",
    u"$Windows.~WS", u"$SysReset",
};

bool HasProtectedTail(const std::u16string& path) {
  const std::u16string tail = path.size() > 1 ? path.substr(1) : u"";
  for (const std::u16string& candidate : ProtectedFolderTails)
    if (FoldedPath(tail) == FoldedPath(candidate)) return true;
  return false;
}

bool IsInDriveRootSystemFolder(const std::u16string& path) {
  if (!IsDrivePath(path)) return false;
  const std::size_t end = path.find_first_of(u"\\/", 3);
  const std::u16string first =
      path.substr(3, end == std::u16string::npos ? std::u16string::npos : end - 3);
  for (const std::u16string& name : DriveRootSystemNames)
    if (FoldedPath(first) == FoldedPath(name)) return true;
  return false;
}

InstallRecord ReadInstallRecord(Registry& registry) {
  for (const std::u16string& key : ProductUninstallKeyPaths(registry)) {
    InstallRecord record;
    record.location = ReadRegistryText(registry, kHkeyLocalMachine, key, u"InstallLocation", true);
    record.programFolder = FolderOfProgram(ProgramOfCommand(
        ReadRegistryText(registry, kHkeyLocalMachine, key, u"UninstallString", true)));
    if (!record.location.empty() || !record.programFolder.empty()) return record;
  }
  return {};
}

namespace {

// Each folder as written and, where it differs, as resolved.
std::vector<std::u16string> WithResolved(FileTree& files,
                                         const std::vector<std::u16string>& folders) {
  std::vector<std::u16string> out;
  for (const std::u16string& folder : folders) {
    if (folder.empty()) continue;
    out.push_back(folder);
    const std::u16string resolved = files.ResolveFolder(folder).real;
    if (!resolved.empty() && !SamePathIgnoringCase(resolved, folder)) out.push_back(resolved);
  }
  return out;
}

// The shared folders: ProgramData and Common Files as the machine records
// them, and the Common Files that Windows lays out in each Program Files.
std::vector<std::u16string> SharedFolders(MachineFolders& machine) {
  std::vector<std::u16string> shared = machine.SharedDataFolders();
  for (const std::u16string& programFiles : machine.ProgramFilesFolders())
    if (!programFiles.empty()) shared.push_back(JoinGroupFolder(programFiles, u"Common Files"));
  return shared;
}

// The machine's own folders: those it records, and the Common Files of
// each Program Files.
std::vector<std::u16string> SystemFolders(FileTree& files, MachineFolders& machine) {
  std::vector<std::u16string> folders = machine.SystemFolders();
  for (const std::u16string& programFiles : machine.ProgramFilesFolders())
    if (!programFiles.empty()) folders.push_back(JoinGroupFolder(programFiles, u"Common Files"));
  return WithResolved(files, folders);
}

// The trees nothing is removed from: the Windows folder, every profile but
// the running user's, Windows' own folders under the shared folders and in
// Program Files, and Windows' own groups in the account's Programs folder
// (`ownPrograms`, as laid out in the profile; empty when not known).
std::vector<std::u16string> ProtectedTrees(FileTree& files, MachineFolders& machine,
                                           const std::u16string& own,
                                           const std::u16string& ownPrograms) {
  std::vector<std::u16string> trees = machine.SystemTrees();
  // The user's own profile is told apart by where it really is: a profile
  // list entry may name it with other letters or through a link. One that
  // cannot be resolved holds nothing to protect, and stays in the list.
  for (const std::u16string& profile : machine.ProfileFolders()) {
    const std::u16string resolved = files.ResolveFolder(profile).real;
    if (own.empty() || resolved.empty() || !SamePathIgnoringCase(resolved, own))
      trees.push_back(profile);
  }
  for (const std::u16string& shared : SharedFolders(machine))
    if (!shared.empty())
      for (const std::u16string& name : WindowsSharedFolderNames)
        trees.push_back(JoinGroupFolder(shared, name));
  for (const std::u16string& programFiles : machine.ProgramFilesFolders())
    if (!programFiles.empty())
      for (const std::u16string& name : WindowsProgramFilesFolderNames)
        trees.push_back(JoinGroupFolder(programFiles, name));
  if (!ownPrograms.empty())
    for (const std::u16string& name : WindowsProgramsFolderNames)
      trees.push_back(JoinGroupFolder(ownPrograms, name));
  return WithResolved(files, trees);
}

bool IsLink(const AttributesLookup& entry) {
  return entry.presence == Presence::kThere && (entry.attributes & attr::kReparsePoint);
}

// Where `folder` (a plain path, `found` as ResolveFolder found it) really
// lies: resolved when it exists, else its nearest existing ancestor
// resolved, with the rest of the names added. A folder that is not there may
// still be named through a link into the machine's own folders. Empty when
// that cannot be told: a name on the way that cannot be read, or a first
// missing name that is a link leading nowhere, below which anything may come
// to lie anywhere.
std::u16string WhereItLies(FileTree& files, const std::u16string& folder,
                           const FolderLookup& found) {
  if (found.presence == Presence::kThere) return found.real;
  if (found.presence == Presence::kUnknown) return u"";
  // The ancestors below the drive root, shortest first. Where one is not
  // there, no longer one is: the nearest existing one is found by halving,
  // so that the time stays flat in the number of names, however many a
  // hostile value holds.
  std::vector<std::size_t> cuts;
  for (std::size_t i = 3; i < folder.size(); ++i)
    if (IsPathSeparator(folder[i])) cuts.push_back(i);
  std::size_t existing = 0;  // how many of `cuts` lead to an existing folder
  std::u16string resolved;
  for (std::size_t low = 0, high = cuts.size(); low < high;) {
    const std::size_t middle = low + (high - low) / 2;
    const FolderLookup at = files.ResolveFolder(folder.substr(0, cuts[middle]));
    if (at.presence == Presence::kUnknown) return u"";
    if (at.presence == Presence::kAbsent) {
      high = middle;
    } else {
      existing = middle + 1;
      resolved = at.real;
      low = middle + 1;
    }
  }
  // The first name that is not there as a folder: nothing lies below it
  // unless it is a link, or cannot be read. The folder itself was looked at
  // above and is answered by its caller.
  if (existing < cuts.size()) {
    const AttributesLookup first = files.ReadAttributes(folder.substr(0, cuts[existing]));
    if (first.presence == Presence::kUnknown || IsLink(first)) return u"";
  }
  if (existing == 0) return folder;
  return JoinGroupFolder(resolved, folder.substr(cuts[existing - 1] + 1));
}

// The decision for a folder that the settings name, that lies clear of the
// machine's own folders, but that is not there as a folder: a link there
// that leads nowhere may lead anywhere once something is put where it points,
// and what cannot be read may be anything, so both are refused.
FolderDecision DecideAbsent(FileTree& files, const std::u16string& folder) {
  const AttributesLookup entry = files.ReadAttributes(folder);
  if (entry.presence == Presence::kUnknown || IsLink(entry)) return FolderDecision::kRefuse;
  return FolderDecision::kNotThere;
}

// The folder itself when it exists, else as written.
std::u16string RealOrWritten(const std::u16string& written, const std::u16string& resolved) {
  return resolved.empty() ? written : resolved;
}

// The folder an administrator recorded, trailing separators aside.
std::u16string Trimmed(std::u16string recorded) {
  while (recorded.size() > 3 && IsPathSeparator(recorded.back())) recorded.pop_back();
  return recorded;
}

// An InstallLocation as setups write it: some put it in quotes, as on a
// command line, and some end it with a separator.
std::u16string Unquoted(std::u16string location) {
  if (location.size() >= 2 && location.front() == u'"' && location.back() == u'"')
    location = location.substr(1, location.size() - 2);
  return Trimmed(location);
}

// The real path of the folder an administrator recorded: a plain drive
// path of a folder that exists; "" otherwise.
std::u16string RecordedReal(FileTree& files, const std::u16string& recorded) {
  const std::u16string folder = Trimmed(recorded);
  if (folder.size() > kLongestPath || !IsPlainDrivePath(folder)) return u"";
  return files.ResolveFolder(folder).real;
}

}  // namespace

FolderGuard::FolderGuard(FileTree& files, MachineFolders& machine, const InstallRecord& record)
    : files_(files),
      local_{machine.ComputerNames(), machine.DriveVolumes()},
      ownProfile_(files.ResolveFolder(machine.UserProfileFolder()).real),
      // Taken as laid out, not resolved: a link the user put in its place
      // would make any folder of the user's the Start menu.
      ownPrograms_(ownProfile_.empty() ? u"" : JoinGroupFolder(ownProfile_, StartMenuProgramsInProfile)),
      systemFolders_(SystemFolders(files, machine)),
      userFolders_(WithResolved(files, machine.UserFolders())),
      protectedTrees_(ProtectedTrees(files, machine, ownProfile_, ownPrograms_)) {
  // A setup that records itself by a program of Windows' (msiexec.exe,
  // rundll32.exe), or records Program Files as its place, names a folder of
  // the machine's: believing it would confirm a Path naming it, and naming
  // it as left would send the user to delete it.
  const auto isMachines = [&](const std::u16string& written, const std::u16string& real) {
    return NamesMachineFolder(written, false) || (!real.empty() && TouchesSystemFolder(real, false));
  };
  const std::u16string location = Unquoted(record.location);
  const std::u16string program = Trimmed(record.programFolder);
  const std::u16string locationReal = RecordedReal(files, location);
  const bool locationPlain = location.size() <= kLongestPath && IsPlainDrivePath(location);
  std::u16string chosen;
  if (locationPlain && !isMachines(location, locationReal)) {
    chosen = location;
    // The UninstallString's folder, where it differs, is the product's too;
    // one of the machine's there (msiexec.exe) is no record of anything.
    const std::u16string programReal = RecordedReal(files, program);
    if (program.size() <= kLongestPath && IsPlainDrivePath(program) &&
        !SamePathIgnoringCase(program, location) && !isMachines(program, programReal) &&
        (programReal.empty() || locationReal.empty() ||
         !SamePathIgnoringCase(programReal, locationReal)))
      otherRecorded_ = program;
  } else {
    if (!location.empty() && isMachines(location, locationReal)) recordedMachine_.push_back(location);
    if (isMachines(program, RecordedReal(files, program)))
      recordedMachine_.push_back(program);
    else
      chosen = program;
  }
  recordedReal_ = RecordedReal(files, chosen);
  recordedWritten_ = recordedReal_.empty() ? u"" : chosen;
}

FolderGuard BuildFolderGuard(Registry& registry, FileTree& files, MachineFolders& machine) {
  return FolderGuard(files, machine, ReadInstallRecord(registry));
}

bool FolderGuard::TouchesSystemFolder(const std::u16string& folder, bool userFolders) const {
  if (IsInDriveRootSystemFolder(folder)) return true;
  for (const std::u16string& system : systemFolders_)
    if (IsOrContains(folder, system)) return true;
  // One of the user's own folders itself is never the product's; only a
  // folder that holds one may be.
  for (const std::u16string& user : userFolders_)
    if (userFolders ? IsOrContains(folder, user) : SamePathIgnoringCase(folder, user)) return true;
  for (const std::u16string& tree : protectedTrees_)
    if (IsOrContains(tree, folder) || IsOrContains(folder, tree)) return true;
  return false;
}

bool FolderGuard::NamesMachineFolder(const std::u16string& folder, bool userFolders) const {
  // No path is that long: it names no folder at all.
  if (folder.size() > kLongestPath) return false;
  const FolderAsRead read = ReadFolderAsWindows(folder, local_);
  if (read.kind == FolderAsRead::Kind::kMachine) return true;
  if (read.kind != FolderAsRead::Kind::kDrive) return false;
  if (read.folder.size() == 3 || HasProtectedTail(read.folder + u"\\")) return true;
  if (TouchesSystemFolder(read.folder, userFolders)) return true;
  // Another spelling of a folder of this machine's own drive (a device
  // path, a volume, an administrative share of this machine) may lead into
  // the machine's folders through a link on the way, as a plain path may:
  // where the drive path really lies tells. Nothing is asked of a share,
  // and a plain path is looked at where it is decided.
  if (!read.local || IsPlainDrivePath(folder) || !IsPlainDrivePath(read.folder)) return false;
  const std::u16string where = WhereItLies(files_, read.folder, files_.ResolveFolder(read.folder));
  return !where.empty() && TouchesSystemFolder(where, userFolders);
}

Presence FolderGuard::LookAt(const std::u16string& folder) const {
  const FolderLookup found = files_.ResolveFolder(folder);
  if (found.presence != Presence::kAbsent) return found.presence;
  const AttributesLookup entry = files_.ReadAttributes(folder);
  if (entry.presence != Presence::kAbsent) return entry.presence;
  return WhereItLies(files_, folder, found).empty() ? Presence::kUnknown : Presence::kAbsent;
}

std::u16string FolderGuard::UserFolderIn(const std::u16string& folder) const {
  for (const std::u16string& user : userFolders_)
    if (IsOrContains(folder, user)) return user;
  return u"";
}

bool FolderGuard::IsWindowsOwnGroup(const std::u16string& group) const {
  for (const std::u16string& name : WindowsProgramsFolderNames)
    if (IsOrContains(name, group)) return true;
  return false;
}

FolderDecision FolderGuard::MachineOrUserFolder(const std::u16string& real) const {
  // The user's folders go wherever the user's settings put them, the
  // product's folder too: that keeps the folder, and does not make it the
  // system's.
  if (!real.empty() && !recordedReal_.empty() && SamePathIgnoringCase(real, recordedReal_) &&
      !TouchesSystemFolder(real, false))
    return FolderDecision::kHoldsUserFolder;
  return FolderDecision::kMachineFolder;
}

FolderDecision FolderGuard::DecideInstallFolder(const std::u16string& path,
                                                std::u16string* real) const {
  // No path is that long: refused before any work that grows with it.
  if (path.size() > kLongestPath) return FolderDecision::kRefuse;
  // The listed tails end in a separator; the same folder named without one
  // is just as protected.
  const std::u16string folder = InstallFolderFromSetting(path);
  if (NamesMachineFolder(folder)) {
    if (!IsPlainDrivePath(folder)) return FolderDecision::kMachineFolder;
    const std::u16string resolved = files_.ResolveFolder(folder).real;
    const FolderDecision decision = MachineOrUserFolder(resolved);
    if (real && decision == FolderDecision::kHoldsUserFolder) *real = resolved;
    return decision;
  }
  if (HasProtectedTail(path) || HasProtectedTail(folder + u"\\")) return FolderDecision::kRefuse;
  if (!IsPlainDrivePath(folder)) return FolderDecision::kRefuse;
  // The path may lead through a link to somewhere else entirely. A folder
  // that may be there but cannot be resolved may lie anywhere.
  const FolderLookup found = files_.ResolveFolder(folder);
  const std::u16string& resolved = found.real;
  const std::u16string where = WhereItLies(files_, folder, found);
  if (where.empty()) return FolderDecision::kRefuse;
  if (TouchesSystemFolder(where)) {
    const FolderDecision decision = MachineOrUserFolder(resolved);
    if (real && decision == FolderDecision::kHoldsUserFolder) *real = resolved;
    return decision;
  }
  // Only administrators can write the Uninstall entry: a per-user setting
  // naming any folder but the one it records, or naming one where it
  // records none, is not believed. No list names every other program's
  // folder.
  if (recordedReal_.empty() ||
      !SamePathIgnoringCase(RealOrWritten(folder, resolved), recordedReal_))
    return FolderDecision::kRefuse;
  if (resolved.empty()) return DecideAbsent(files_, folder);
  if (real) *real = resolved;
  return FolderDecision::kRemove;
}

FolderDecision FolderGuard::DecideGroupFolder(const std::u16string& programs,
                                              const std::u16string& group,
                                              std::u16string* real) const {
  std::u16string base = programs;
  while (!base.empty() && IsPathSeparator(base.back())) base.pop_back();
  // No path is that long: refused before any work that grows with it.
  if (base.size() + 1 + group.size() > kLongestPath) return FolderDecision::kRefuse;
  if (NamesMachineFolder(JoinGroupFolder(base, group))) return FolderDecision::kMachineFolder;
  if (!IsPlainRelativePath(group)) return FolderDecision::kRefuse;
  // A share or a device is never inside the user's profile: refused
  // before anything is asked of it.
  if (!IsPlainDrivePath(base)) return FolderDecision::kRefuse;
  const std::u16string folder = JoinGroupFolder(base, group);
  const FolderLookup found = files_.ResolveFolder(folder);
  const std::u16string& resolvedFolder = found.real;
  const std::u16string where = WhereItLies(files_, folder, found);
  if (where.empty()) return FolderDecision::kRefuse;
  if (TouchesSystemFolder(where)) return FolderDecision::kMachineFolder;
  // The user's Start menu lies in the user's own profile, as the system
  // records it for the account, where Windows lays it out. A Programs value
  // anywhere else is one any program of the user's could have written to
  // name another program's folder or the user's own data (the profile
  // itself, its Documents, its AppData\Local), and no list names every one
  // of those.
  if (ownPrograms_.empty() || !IsStrictlyInside(where, ownPrograms_))
    return FolderDecision::kNotInStartMenu;
  // Through a link on the way, the folder may really lie elsewhere, whether
  // or not anything is there yet.
  const FolderLookup foundBase = files_.ResolveFolder(base);
  if (foundBase.presence == Presence::kUnknown) return FolderDecision::kRefuse;
  const std::u16string& resolvedBase = foundBase.real;
  if (!resolvedBase.empty() && !IsStrictlyInside(where, resolvedBase))
    return FolderDecision::kRefuse;
  if (resolvedFolder.empty() && resolvedBase.empty()) return FolderDecision::kNotThere;
  if (resolvedBase.empty()) return FolderDecision::kRefuse;
  if (resolvedFolder.empty()) return DecideAbsent(files_, folder);
  if (real) *real = resolvedFolder;
  return FolderDecision::kRemove;
}

bool FolderGuard::IsStillApproved(const std::u16string& approved,
                                  const std::u16string& opened, bool isLink) const {
  // A link swapped in above the folder since it was approved leads the open
  // somewhere else; the real path of what was opened tells.
  if (opened.empty()) return false;
  if (isLink) return !TouchesSystemFolder(opened);
  return SamePathIgnoringCase(opened, approved);
}

}  // namespace kestrelvin
