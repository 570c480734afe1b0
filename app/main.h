// The program's entry: loads the platform configuration, initialises the engine library and the
// system service, runs the bootstrap, installs the trusted roots and the HTTP overrides, and shows
// the root widget, or the start-up error screen when any of that fails.
//
//   int main(int argc, char** argv) { return orbelle::orbelleMain(argc, argv); }
#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace orbelle {

struct EntryOptions {
    // The process's arguments without the program name.
    std::vector<std::string> arguments;
    // The engine library's start; by default kelpLib().init().
    std::function<QCoro::Task<void>()> initEngine;
    // Takes the root widget (the application, or the start-up error screen) for the main window; by
    // default it only keeps it, hidden, as the window service decides when the window is shown.
    std::function<void(QWidget* root)> present;
};

// Starts the start-up on the event loop and returns at once.
void runMain(EntryOptions options);
// A whole program: the QApplication, runMain with the command line, then the event loop.
int orbelleMain(int argc, char** argv, EntryOptions options = {});

// The exit of the start-up error screen: the system service's exit, then the process ends with code 1
// without any exit coordination.
QCoro::Task<void> exitAfterInitFailure();

// The calling thread's stack, one frame a line ("#0 <binary>(<function>+0x..) [0x..]"); empty when
// it cannot be read.
std::string captureStackTrace();

// "exception: <exception> stack: <stack>", for errors that escape detached work.
std::string uncaughtErrorLine(const std::exception_ptr& error);

} // namespace orbelle
