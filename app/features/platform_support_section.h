// The customer-support section: the live-chat row, the support-tickets row (only when the service
// client is configured; behind the sign-in), then the rows it is given, titled "Customer support".
#pragma once

#include "vessa_ui/theme/text_style.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace orbelle {

// Builds the section from its title and rows.
using PlatformSupportSectionBuilder =
    std::function<QWidget*(const QString& title, const std::vector<QWidget*>& rows)>;

class PlatformSupportSection : public QWidget {
    Q_OBJECT
public:
    // Without a builder the rows form a kit section; the section takes over the rows. `titleStyle`
    // styles the titles of its own rows.
    PlatformSupportSection(const std::optional<vessa::TextStyle>& titleStyle, std::vector<QWidget*> children,
                           PlatformSupportSectionBuilder builder = nullptr, QWidget* parent = nullptr);
};

} // namespace orbelle
