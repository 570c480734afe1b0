// The customer-support section. Until the support screens arrive it holds only the rows it is
// given (no live-chat or ticket rows), and nothing at all without rows.
#pragma once

#include "vessa_ui/theme/text_style.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace orbelle {

// Builds the section from its title and rows.
using PlatformSupportSectionBuilder =
    std::function<QWidget*(const QString& title, const std::vector<QWidget*>& rows)>;

class PlatformSupportSection : public QWidget {
    Q_OBJECT
public:
    // Without a builder the rows form a kit section; the section takes over the rows.
    PlatformSupportSection(const vessa::TextStyle& style, std::vector<QWidget*> rows,
                           PlatformSupportSectionBuilder builder = nullptr, QWidget* parent = nullptr);
};

} // namespace orbelle
