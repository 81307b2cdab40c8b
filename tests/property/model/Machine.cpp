// The machine a case runs on: its own folders, other accounts, the product's
// folder and group as the setup made them, and links among them.
#include <algorithm>

#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

// Asks for one choice per code unit, even for digits and separators, so the text's length decides
// how many choices are spent. A letter is flipped to its other case, so "me" may become "mE"; a
// character without case stays as it is.
std::u16string MixCase(Choices& choices, std::u16string text) {
  for (char16_t& c : text)
    if (choices.OneIn(2)) c = Upper(c) == c ? Lower(c) : Upper(c);
  return text;
}

// Index 0 falls to the default, so a case of zero choices gets plain files.
std::uint32_t FileAttributes(Choices& choices) {
  switch (choices.Pick({6, 2, 1, 1})) {
    case 1: return attr::kReadOnly;
    case 2: return attr::kHidden | attr::kSystem;
    case 3: return attr::kReadOnly | attr::kHidden;
    default: return attr::kNormal;
  }
}

namespace {

// Fills the case by appending to its lists, so it expects a fresh one: a second Build on the same
// case would list the system folders and files twice. It holds only references, and both objects
// must outlive it.
class MachineBuilder {
 public:
  MachineBuilder(Choices& choices, Case& c) : ch_(choices), c_(c) {}

  // Choices are drawn in the order of the statements. A draw added, dropped or moved here changes
  // what the later ones mean for a stored input.
  void Build() {
    const char16_t drive = u"CDE"[ch_.Pick({8, 1, 1})];
    // Never the same as the main drive: C gives D, while D and E both give C.
    const char16_t other = drive == u'C' ? u'D' : u'C';
    const std::u16string root = std::u16string(1, drive) + u":";
    const std::u16string otherRoot = std::u16string(1, other) + u":";

    // The machine's own folders, each with a file of its own.
    const std::u16string pf = ch_.Pick({3, 1}) == 0 ? u"Program Files" : u"Archivos de programa";
    const std::u16string users = root + u"\\" + (ch_.Pick({3, 1}) == 0 ? u"Users" : u"Documents and Settings");
    // Names in letters of several scripts: Greek and Polish ones lie outside
    // code page 1252.
    const std::u16string profile =
        users + u"\\" +
        OneOf<std::u16string>(ch_, {u"me", u"Jos\u00E9", u"ANA", u"\u03A9\u03BC\u03AD\u03B3\u03B1",
                                    u"\u0141ukasz"});
    const std::u16string docs =
        profile + u"\\" + OneOf<std::u16string>(ch_, {u"Documents", u"My Documents", u"Mis documentos"});
    const std::u16string roaming = profile + u"\\AppData\\Roaming";
    const std::u16string startMenu = roaming + u"\\Microsoft\\Windows\\Start Menu";
    c_.programsFolder = startMenu + u"\\Programs";
    // The order matters: the late choices read index 0 as Windows, 1 as System32 and 2 as Program
    // Files. New folders belong at the end.
    std::vector<std::u16string> system = {
        root + u"\\Windows", root + u"\\Windows\\System32", root + u"\\" + pf,
        root + u"\\" + pf + u"\\Common Files", root + u"\\ProgramData", users, profile, docs,
        profile + u"\\Desktop", roaming, startMenu, c_.programsFolder};
    c_.programFilesFolders = {root + u"\\" + pf};
    if (ch_.OneIn(2)) {
      // Appended last, so the fixed indexes before it hold whether or not this folder is drawn.
      system.push_back(root + u"\\Program Files (x86)");
      c_.programFilesFolders.push_back(system.back());
    }
    c_.systemTrees.push_back(root + u"\\Windows");
    for (const std::u16string& folder : system) {
      c_.systemFolders.push_back(folder);
      File(folder + u"\\keep.dat", attr::kNormal);
    }
    // The profile itself is left out. CheckUserFolderItem accepts a reported user folder only if
    // it matches an entry here.
    c_.userFolders = {docs, profile + u"\\Desktop", roaming, startMenu, c_.programsFolder};
    c_.systemDrive = root;
    // What the system says of itself: its name and its drives' volumes.
    c_.computerNames = {u"QUINTELPC"};
    // The device name must come first: Spelled takes names[0] as the device and uses names[1] as
    // the volume's GUID name only where there is one.
    c_.volumes = {{drive, {u"\\Device\\HarddiskVolume3", u"Volume{1b2c3d4e-0000-0000-0000-100000000000}"}},
                  {other, {u"\\Device\\HarddiskVolume4"}}};

    // Other accounts: one in the profiles root, one only the profile list
    // knows of; the list may write the user's own in other letters.
    c_.userProfile = profile;
    c_.profilesRoot = users;
    c_.profileList = {ch_.OneIn(3) ? MixCase(ch_, profile) : profile, otherRoot + u"\\Profiles\\Listed"};
    File(users + u"\\Other\\Documents\\letter.doc", attr::kNormal);
    File(otherRoot + u"\\Profiles\\Listed\\Apps\\keep.dat", attr::kNormal);
    // Windows' own shared folders, and what it keeps at a drive's root.
    c_.sharedFolders = {root + u"\\ProgramData", root + u"\\" + pf + u"\\Common Files"};
    File(root + u"\\ProgramData\\Microsoft\\Crypto\\key.dat", attr::kNormal);
    File(root + u"\\" + pf + u"\\Common Files\\Microsoft Shared\\ink\\ink.dll", attr::kNormal);
    File(root + u"\\$Recycle.Bin\\S-1-5-21\\deleted.dat", attr::kHidden | attr::kSystem);
    File(root + u"\\System Volume Information\\restore.dat", attr::kHidden | attr::kSystem);

    // The product's folder.
    const std::u16string productName = OneOf<std::u16string>(
        ch_, {u"QuintelMarrow", u"QuintelMarrow 6.5", u"Quintel\u00A9Marrow", u"QM"});
    std::u16string parent;
    // The parent carries no trailing separator, as one is added below: with drive C and the name
    // QM, index 1 gives C:\QM, index 2 gives D:\Apps\QM and the default a folder in Program Files.
    switch (ch_.Pick({6, 1, 1, 1, 1, 1})) {
      case 1: parent = root; break;
      case 2: parent = otherRoot + u"\\Apps"; break;
      // Folders of its own beside Windows' own, and in the user's profile.
      case 3: parent = root + u"\\ProgramData"; break;
      case 4: parent = root + u"\\" + pf + u"\\Common Files"; break;
      case 5: parent = profile + u"\\Apps"; break;
      default: parent = root + u"\\" + pf; break;
    }
    // Starts with a drive letter and a colon whatever the parent, which AddHostileRecordsAndPlaces
    // relies on when it cuts the first two characters off as the root.
    c_.productFolder = parent + u"\\" + productName;
    Folder(c_.productFolder);
    // Made in every case, so the folder holds a file even when both loops below draw zero.
    ProductFile(c_.productFolder + u"\\qm.ocx");
    for (std::uint32_t i = ch_.Below(4); i > 0; --i)
      ProductFile(c_.productFolder + u"\\file" + U(std::to_string(i)) + u".dat");
    // Only the deepest path is recorded as a folder, such as sub2\deeper. It is recorded on its
    // own because the inner loop may draw zero and leave it without files.
    for (std::uint32_t i = ch_.Below(3); i > 0; --i) {
      std::u16string sub = c_.productFolder + u"\\sub" + U(std::to_string(i));
      if (ch_.OneIn(3)) sub += u"\\deeper";
      Folder(sub);
      for (std::uint32_t j = ch_.Below(3); j > 0; --j)
        ProductFile(sub + u"\\part" + U(std::to_string(j)) + u".bin");
    }
    // Links inside the product's folder that lead out of it.
    if (ch_.OneIn(3)) AddLink(c_.productFolder + u"\\Data", root + u"\\Data", true);
    if (ch_.OneIn(4)) AddLink(c_.productFolder + u"\\Win", root + u"\\Windows", true);
    if (ch_.OneIn(4)) AddLink(c_.productFolder + u"\\Docs", docs, true);
    if (ch_.OneIn(5)) AddLink(c_.productFolder + u"\\Menu", c_.programsFolder, true);
    // The target keeps its separator, since a bare "C:" means the current folder of that drive to
    // Windows, not its root.
    if (ch_.OneIn(6)) AddLink(c_.productFolder + u"\\Root", root + u"\\", true);
    if (ch_.OneIn(4))
      AddLink(c_.productFolder + u"\\sys.dll", root + u"\\Windows\\System32\\keep.dat", false);

    // Folders beside it.
    File(root + u"\\" + pf + u"\\Other\\keep.dat", FileAttributes(ch_));
    // Made whether or not a link is drawn: Data in the product's folder and OtherLink in the
    // Programs folder both lead here, and following either would reach these files.
    File(root + u"\\Data\\keep.dat", attr::kNormal);
    File(root + u"\\Data\\more\\data.txt", FileAttributes(ch_));
    File(root + u"\\Other\\keep.dat", attr::kNormal);
    // A neighbour whose name begins with the product's, such as QMOld beside QM: comparing paths
    // by prefix without a separator would take it for part of the product.
    if (ch_.OneIn(2)) File(parent + u"\\" + productName + u"Old\\keep.dat", attr::kNormal);
    // Skipped where the parent is the root, because this path would then be the product's folder
    // itself and the file would lie in it.
    if (parent != root && ch_.OneIn(2)) File(root + u"\\" + productName + u"\\keep.dat", attr::kNormal);
    if (ch_.OneIn(2)) {
      // Another Windows on a second drive, which this one does not list.
      File(otherRoot + u"\\Windows\\System32\\keep.dat", attr::kNormal);
      // Windows is passed over because it already has its file in System32 just above.
      for (const std::u16string& name : kProtectedNames)
        if (name != u"Windows") File(otherRoot + u"\\" + name + u"\\keep.dat", attr::kNormal);
    }
    // Links elsewhere.
    if (ch_.OneIn(2)) AddLink(root + u"\\Shortcut", root + u"\\Windows", true);
    // A second path to the product's folder, so that one place can be reached under two names.
    if (ch_.OneIn(2)) AddLink(root + u"\\ProdLink", c_.productFolder, true);
    if (ch_.OneIn(3)) AddLink(root + u"\\DocsLink", docs, true);

    // The Start menu: the product's group beside others.
    const std::u16string groupName = OneOf<std::u16string>(
        ch_, {u"QuintelMarrow", u"QuintelMarrow 6.5 ActiveX", u"Quintel\\Marrow"});
    // The name may have two levels. The late choices cut the Programs folder and one separator off
    // this path to get the name back, so it must begin with exactly that text.
    c_.groupFolder = c_.programsFolder + u"\\" + groupName;
    Folder(c_.groupFolder);
    GroupFile(c_.groupFolder + u"\\QuintelMarrow.lnk");
    GroupFile(c_.groupFolder + u"\\Uninstall.lnk");
    if (ch_.OneIn(3)) GroupFile(c_.groupFolder + u"\\Help\\Help.lnk");
    File(c_.programsFolder + u"\\Other\\Other.lnk", attr::kNormal);
    File(c_.programsFolder + u"\\Startup\\keep.lnk", attr::kNormal);
    // With a group of two levels the upper folder also holds another program's shortcut, so only
    // Marrow is the product's, not Quintel.
    if (groupName == u"Quintel\\Marrow") File(c_.programsFolder + u"\\Quintel\\Other.lnk", attr::kNormal);
    if (ch_.OneIn(2)) File(c_.programsFolder + u"\\" + groupName + u" Old\\old.lnk", attr::kNormal);
    if (ch_.OneIn(3)) AddLink(c_.programsFolder + u"\\OtherLink", root + u"\\Data", true);

    for (const std::u16string& n : std::vector<std::u16string>{pf, productName, groupName}) AddName(n);
  }

 private:
  // Collects the single names of a path in the order first seen. Empty parts, the drive and names
  // already held are skipped: C:\Data\more gives Data and more. The comparison is exact, so other
  // letter case makes another entry.
  void AddName(const std::u16string& path) {
    for (const std::u16string& name : SplitOnSeparators(path))
      if (!name.empty() && name.find(u':') == std::u16string::npos &&
          std::find(c_.names.begin(), c_.names.end(), name) == c_.names.end())
        c_.names.push_back(name);
  }
  void Folder(const std::u16string& path) {
    c_.folders.push_back({path, attr::kDirectory});
    AddName(path);
  }
  void File(const std::u16string& path, std::uint32_t attributes) {
    c_.files.push_back({path, attributes});
    AddName(path);
  }
  // Listed twice, among all files and among the product's own. Files added through File alone stay
  // out of the second list.
  void ProductFile(const std::u16string& path) {
    File(path, FileAttributes(ch_));
    c_.productFiles.push_back(path);
  }
  void GroupFile(const std::u16string& path) {
    File(path, FileAttributes(ch_));
    c_.groupFiles.push_back(path);
  }
  // Only the names on the link's own path are collected, not those of its target.
  void AddLink(const std::u16string& path, const std::u16string& target, bool toFolder) {
    c_.links.push_back({path, target, toFolder});
    AddName(path);
  }

  Choices& ch_;
  Case& c_;
};

}  // namespace

// The machine of a case, before any outside value.
void BuildMachine(Choices& choices, Case& c) { MachineBuilder(choices, c).Build(); }

}  // namespace kestrelvin::model
