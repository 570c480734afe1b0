#pragma once

#include <QObject>

namespace orbelle {

// SIGTERM as a Qt signal: the handler only writes a byte to a pipe, whose reading end a socket
// notifier watches on the event loop. Watching starts with the first use.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static TerminationSignals& instance();

Q_SIGNALS:
    void terminated();

private:
    TerminationSignals();
    void drain();
};

} // namespace orbelle
