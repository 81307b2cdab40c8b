// The program's entry point: builds the real platform, runs the start-up
// routine, and lives as long as a window is loaded.
#include "app/basGeneral.h"
#include "app/frmPrincipal.h"
#include "platform/win/Win32Platform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  kestrelvin::Win32Platform platform(instance);
  kestrelvin::frmPrincipal mainForm(platform);
  kestrelvin::Main(platform, mainForm);
  platform.RunMessageLoop();
  return 0;
}
