// The size policy of a widget whose height follows its width (text that wraps, rows that reflow).
#pragma once

#include <QSizePolicy>

namespace orbelle {

inline QSizePolicy heightForWidthPolicy(QSizePolicy::Policy horizontal = QSizePolicy::Preferred,
                                        QSizePolicy::Policy vertical = QSizePolicy::Preferred) {
    QSizePolicy policy(horizontal, vertical);
    policy.setHeightForWidth(true);
    return policy;
}

} // namespace orbelle
