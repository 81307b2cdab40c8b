// What a run that broke a rule shows: the rules, the case, the fake's state.
#include <sstream>

#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

// Turns a case, and the outcome of its run, into the text a failed expectation prints. Describe
// lists the case's settings, records, folders and faults, and Report puts the broken rules before
// it and the recorded state after it. An absent optional prints as (missing), so it stays distinct
// from an empty value, which prints as "".
std::string Case::Describe() const {
  std::ostringstream out;
  out << "Path: " << (path ? "\"" + Show(*path) + "\"" : "(missing)") << "\n";
  out << "GrupName: " << (group ? "\"" + Show(*group) + "\"" : "(missing)") << "\n";
  // Generate gives an unreadable setting a text if it had none, so the line above can still show a
  // value.
  if (unreadablePath) out << "the Path cannot be read\n";
  if (unreadableGroup) out << "the GrupName cannot be read\n";
  if (settingsLink)
    out << "settings key: a link to another program's, whose Path is "
        << (linkedPath ? "\"" + Show(linkedPath->substr(0, 300)) + "\"" : "(missing)") << "\n";
  out << "Programs: ";
  if (!shellFoldersKey) out << "(no Shell Folders key) ";
  // Shown as bytes because the value need not be text: type 3, for instance, carries zero to eight
  // arbitrary bytes.
  if (programs)
    out << "type " << programs->type << " bytes \"" << ShowBytes(programs->bytes) << "\"";
  else
    out << "(missing)";
  if (programs && programs->wide) out << " (UTF-16)";
  out << "\nInstallLocation: ";
  if (installLocation)
    out << "type " << installLocation->type << " \"" << Show(installLocation->text) << "\"";
  else
    out << "(missing)";
  out << "\nUninstallString: ";
  if (uninstallString)
    out << "type " << uninstallString->type << " \"" << Show(uninstallString->text) << "\"";
  else
    out << "(missing)";
  // Code page 1252 belongs to the setup that wrote the key; the machine's own, such as 932,
  // follows separately.
  out << "\nproduct folder: " << Show(productFolder) << "\ngroup folder: " << Show(groupFolder)
      << "\nUninstall key: " << (uninstallKey ? "present" : "missing")
      << (uninstallSubKey ? " with a sub-key" : "")
      << (ansiSetupKey ? ", written by an ANSI setup for code page 1252" : "")
      << "\ncode page: " << codePage << "\n";
  for (const std::u16string& l : locked) out << "locked: " << Show(l) << "\n";
  for (const std::string& f : failing) out << "failing: " << f << "\n";
  for (const Link& l : links) out << "link: " << Show(l.path) << " -> " << Show(l.target) << "\n";
  return out.str();
}

std::string Report(const Case& c, const Outcome& outcome) {
  std::string text;
  // With no failures this adds nothing, and the report starts at the case.
  for (const std::string& failure : outcome.failures) text += "  " + failure + "\n";
  return text + c.Describe() + outcome.state;
}

}  // namespace kestrelvin::model
