/*
 * Supplies the nearest scope's layout data and notifies dependents only when it changes.
 */
#include "vessa_ui/theme/media_query.h"

namespace vessa {

MediaQuery::MediaQuery(const MediaQueryData& data, QWidget* host) : Scope(host, scopeKind()), data_(data) {}

void MediaQuery::setData(const MediaQueryData& data) {
    if (data == data_) return;
    data_ = data;
    notifyDependents(changeEventType());
}

const MediaQueryData& MediaQuery::of(const QWidget* context) {
    // Static because a reference to it is returned and must outlive the call.
    static const MediaQueryData defaults;
    if (MediaQuery* scope = nearestScope<MediaQuery>(context)) return scope->data();
    return defaults;
}

} // namespace vessa
