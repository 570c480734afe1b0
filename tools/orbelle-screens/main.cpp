// Renders the registered screens in light and dark to PNG files:
//   orbelle_screens --out DIR [--only NAME]
#include "tools/orbelle-screens/screen_registry.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

#include <cstdlib>

int main(int argc, char** argv) {
    // Qt reads this variable while QApplication is constructed, so it must be set before that. A
    // value from the caller's environment wins, which allows rendering on a real display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Renders the application's screens and their states to PNG files.");
    parser.addHelpOption();
    parser.addOption({"out", "Output folder (default ./orbelle-screens).", "dir", "orbelle-screens"});
    parser.addOption({"only", "Render only the screens whose name contains this text.", "name"});
    // Ends the program by itself for --help and for unknown options.
    parser.process(app);

    QDir dir(parser.value("out"));
    // Creates missing parent folders too, and succeeds when the folder already exists.
    if (!dir.mkpath(".")) {
        QTextStream(stderr) << "cannot create " << dir.path() << "\n";
        return 1;
    }
    const QString only = parser.value("only");
    int written = 0;
    for (const screens::ScreenEntry& entry : screens::screenRegistry()) {
        // The match is a case-sensitive substring, so "lines" selects lines-states, lines-narrow
        // and lines-wide.
        if (!only.isEmpty() && !entry.name.contains(only)) continue;
        for (const vessa::Brightness brightness : {vessa::Brightness::light, vessa::Brightness::dark}) {
            const QImage image = entry.render(brightness);
            const QString path =
                dir.filePath(QStringLiteral("%1-%2.png")
                                 .arg(entry.name, brightness == vessa::Brightness::dark ? "dark" : "light"));
            // The first failure ends the run, but files written before it stay.
            if (image.isNull() || !image.save(path)) {
                QTextStream(stderr) << "cannot render " << path << "\n";
                return 1;
            }
            QTextStream(stdout) << path << "\n";
            ++written;
        }
    }
    // A filter that selects nothing counts as an error, so a mistyped name does not pass as
    // success.
    if (written == 0) {
        QTextStream(stderr) << "no screen matches\n";
        return 1;
    }
    return 0;
}
