#include "app/features/platform_support_section.h"

#include "app/l10n/app_localizations.h"

#include "vessa_ui/controls/list_section.h"

#include <QVBoxLayout>

namespace orbelle {

PlatformSupportSection::PlatformSupportSection(const vessa::TextStyle&, std::vector<QWidget*> rows,
                                               PlatformSupportSectionBuilder builder, QWidget* parent)
    : QWidget(parent) {
    setObjectName("platform-support-section");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (rows.empty()) {
        hide();
        return;
    }
    const QString title = QString::fromStdString(currentAppLocalizations().platformSupport());
    layout->addWidget(builder ? builder(title, rows) : vessa::generateSection(rows, title));
}

} // namespace orbelle
