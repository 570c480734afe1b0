// The desktop program as a whole: the QApplication (which outlives closing its window), the hidden
// main window, the native channels registered in a fixed order (launch at login, tray, Wi-Fi, then
// the window last, which publishes WindowPlugin::instance()), and the application's entry point,
// whose root widget or error page becomes the window's content.
#pragma once

#include "app/features/platform_web_view.h"

#include <cstddef>

class QObject;
class QWidget;

namespace orbelle {

// `webViews` makes the embedded web views of the service pages; without it they show their panel.
int runDesktopProgram(int argc, char** argv, EmbeddedWebViewFactory webViews = {});
// The names the desktop sees: "OrbelleVPN" names the data and cache directories (pinned before the
// application takes its display name), "Orbelle VPN" is what a user reads (the tray item's title,
// the task switcher), "orbelle" matches orbelle.desktop.
void nameDesktopProgram();
// The brand logo as the window's icon, decoded on workers and set on the GUI thread when both
// sizes are in (not when `context` is gone by then; none when the picture cannot be read).
void setDesktopProgramIcon(QObject* context);
// What the first frame waits for, begun on workers as soon as the application exists: the core's
// CA list, the system's font list and the launch view's picture (kept unless `context` is gone).
void beginStartupWork(QObject* context);
// The start-up runs code and reads constants from all over the program (the loader its relocation
// table, the bootstrap and the first frames their own code) that the idle program never uses
// again: the pages of its read-only segments leave the process's page tables. They stay in the page
// cache, and whatever is used again faults its pages back in. Bytes released.
std::size_t releaseProgramPages();
// Drops the whole pages of [begin, begin + length) that are mapped and still the file's own (none
// the process wrote to, which hold what was written) from the page tables. Bytes released.
std::size_t releaseFilePages(const void* begin, std::size_t length);

} // namespace orbelle
