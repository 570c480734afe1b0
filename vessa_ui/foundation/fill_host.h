// Keeps one child covering its host, whoever sizes the host.
#pragma once

class QWidget;

namespace vessa {

// From the host's next resize on, `child` gets the host's whole rect. The filter lives as long as
// the host and does nothing once the child is gone.
void keepFillingHost(QWidget* host, QWidget* child);

} // namespace vessa
