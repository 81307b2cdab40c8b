// Writes seed inputs for the fuzz targets into a folder: chosen hostile
// values on the plainest machine, and a spread of generated cases, each as
// the bytes that make the fuzz targets' decoder take the same decisions.
//   kestrelvin_corpus_writer FOLDER
// (cmake --build --preset host --target kestrelvin_corpus_writer builds it.)
#include <fstream>
#include <iostream>
#include <string>

#include "tests/property/UninstallModel.h"

using namespace kestrelvin::model;

namespace {

void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::u16string WithNul(const std::u16string& before, const std::u16string& after) {
  return before + std::u16string(1, u'\0') + after;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  const std::u16string product = u"C:\\Program Files\\QuintelMarrow";
  const std::u16string programs =
      u"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
  const struct {
    const char* name;
    std::u16string path, group, programs;
  } chosen[] = {
      {"plain", product + u"\\", u"QuintelMarrow", programs},
      {"drive-root", u"C:\\", u"..\\..", u"C:\\"},
      {"dot-dot", product + u"\\..\\..\\", u"QuintelMarrow\\..\\..", programs + u"\\.."},
      {"device", u"\\\\?\\" + product + u"\\", u"QuintelMarrow", u"\\\\.\\" + programs},
      {"share", u"\\\\server\\share\\QuintelMarrow\\", u"Quintel*", u"\\\\server\\share"},
      {"nul", WithNul(product, u"\\..\\..\\"), WithNul(u"QuintelMarrow", u"\\.."), WithNul(u"", programs)},
      {"windows", u"c:/WINDOWS", u"System32", u"C:\\Windows"},
      {"long", product + u"\\" + std::u16string(280, u'n') + u"\\", u"QuintelMarrow", programs},
      {"controls", u"C:\\Program Files\\Quintel\x01Marrow\r\n\\", u"Quintel\tMarrow", programs + u"\x7F"},
      {"admin-share", u"\\\\localhost\\ADMIN$\\", u"QuintelMarrow", u"\\\\127.0.0.1\\C$" + programs.substr(2)},
      {"globalroot", u"\\\\?\\GLOBALROOT\\??\\C:\\Windows\\", u"System Tools",
       u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3" + programs.substr(2)},
      {"volume", u"\\\\?\\Volume{1b2c3d4e-0000-0000-0000-100000000000}\\Program Files\\QuintelMarrow\\",
       u"QuintelMarrow", u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume9\\Programs"},
      {"line-breaks", product + u"\r\nC:\\Windows (left in place for safety)\u2028\\",
       u"Quintel\u0085Marrow\n", programs},
      {"direction-and-invisible", u"C:\\Program Files\\Quintel\u202Eexe.txt\u200B\\",
       u"\uFEFFQuintel\u2067Marrow[U+000A]", programs},
  };
  for (const auto& c : chosen) {
    ScriptedChoices script({c.path, c.group, c.programs});
    std::string bytes;
    RecordingChoices recording(script, bytes);
    Generate(recording);
    Write(folder, std::string("chosen-") + c.name, bytes);
  }
  // 1, 7, 19 and 42 were written before the generator's last choices (what
  // an unelevated program can write, the record's values); the rest reach
  // those too. 4, 8, 21, 69 and 236 were written after its Start-menu
  // choices: a Programs value at the local AppData and at the profile, data
  // in the group, and a file put into the group while it is removed. 51,
  // 180, 345 and 408 were written after the choice of characters that the
  // messages show as marks.
  for (std::uint32_t index : {1u, 7u, 19u, 42u, 3u, 5u, 11u, 13u, 23u, 29u, 31u, 37u, 4u, 8u, 21u, 69u, 236u,
                              51u, 180u, 345u, 408u}) {
    RandomChoices random(20240611, index);
    std::string bytes;
    RecordingChoices recording(random, bytes);
    Generate(recording);
    Write(folder, "generated-" + std::to_string(index), bytes);
  }
  // Two on a system whose code page lacks ©, where the product's ANSI setup
  // gave its key another name: the first such of the spread.
  int written = 0;
  for (std::uint32_t index = 1; written < 2 && index < 1000; ++index) {
    RandomChoices random(20240611, index);
    std::string bytes;
    RecordingChoices recording(random, bytes);
    const Case c = Generate(recording);
    if (c.codePage != 932 || !c.ansiSetupKey || !c.uninstallKey) continue;
    Write(folder, "generated-codepage-" + std::to_string(index), bytes);
    ++written;
  }
  return 0;
}
