/*
 * Resizes a child to its host's rect through an event filter owned by the host.
 */
#include "vessa_ui/foundation/fill_host.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace vessa {

namespace {
class HostFill : public QObject {
public:
    HostFill(QWidget* host, QWidget* child) : QObject(host), child_(child) { host->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && child_)
            child_->setGeometry(static_cast<QWidget*>(watched)->rect());
        // False lets the resize go on to the host after the child has been set.
        return false;
    }

private:
    QPointer<QWidget> child_;
};
} // namespace

void keepFillingHost(QWidget* host, QWidget* child) {
    new HostFill(host, child);
}

} // namespace vessa
