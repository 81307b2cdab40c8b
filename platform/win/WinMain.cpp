// The program's entry point: builds the real platform, runs the start-up
// routine, and lives as long as a window is loaded.
#include <cstdlib>

#include "app/basGeneral.h"
#include "app/frmPrincipal.h"
#include "platform/win/Win32Platform.h"

// A window program has nowhere to print why it terminates; without the
// library's verbose handler the C++ name demangler stays out of the exe.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  kestrelvin::Win32Platform platform(instance);
  kestrelvin::frmPrincipal mainForm(platform.Parts());
  kestrelvin::Main(platform, mainForm);
  platform.RunMessageLoop();
  return 0;
}
