// The desktop program as a whole: the QApplication (which outlives closing its window), the hidden
// main window, the native channels registered in a fixed order (launch at login, tray, Wi-Fi, then
// the window last, which publishes WindowPlugin::instance()), and the application's entry point,
// whose root widget or error page becomes the window's content.
#pragma once

namespace orbelle {

int runDesktopProgram(int argc, char** argv);

} // namespace orbelle
