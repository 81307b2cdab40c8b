// The program's entry point and the one place that builds the parts of the
// system: runs the start-up routine, and lives as long as a window is loaded.
#include <cstdlib>

#include "app/basGeneral.h"
#include "app/frmPrincipal.h"
#include "platform/win/Win32FileTree.h"
#include "platform/win/Win32MachineFolders.h"
#include "platform/win/Win32OwnProgram.h"
#include "platform/win/Win32Registry.h"
#include "platform/win/Win32Settings.h"
#include "platform/win/Win32Ui.h"

// A window program has nowhere to print why it terminates; without the
// library's verbose handler the C++ name demangler stays out of the exe.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  kestrelvin::Win32Ui ui(instance);
  kestrelvin::Win32Settings settings;
  kestrelvin::Win32Registry registry;
  kestrelvin::Win32FileTree files;
  kestrelvin::Win32MachineFolders machine;
  kestrelvin::Win32OwnProgram own;
  kestrelvin::frmPrincipal mainForm({ui, settings, registry, files, machine, own});
  kestrelvin::Main(ui, mainForm);
  ui.RunMessageLoop();
  return ui.ExitCode();
}
