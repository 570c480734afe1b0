#pragma once
// The screens the gallery renders. A screen file registers its entries with a static
// RegisterScreen; each entry renders one picture per brightness.
#include "vessa_ui/theme/color_scheme.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace screens {

using ScreenRender = std::function<QImage(vessa::Brightness brightness)>;

struct ScreenEntry {
    QString name; // file name stem: <name>-light.png, <name>-dark.png
    ScreenRender render;
};

std::vector<ScreenEntry>& screenRegistry();

struct RegisterScreen {
    RegisterScreen(QString name, ScreenRender render);
};

// A captioned grid of pictures on the scheme's page colour, the way every sheet is laid out.
struct SheetCell {
    QString caption;
    QImage image;
};
struct SheetRow {
    QString title;
    std::vector<SheetCell> cells;
};
QImage renderSheet(const QString& title, vessa::Brightness brightness, const std::vector<SheetRow>& rows);

// One row of shots of a screen at one window size, titled with that size.
template <class Shot, class RenderShot>
QImage renderShotSheet(vessa::Brightness brightness, const QString& title, QSize size,
                       const std::vector<std::pair<QString, Shot>>& shots, RenderShot renderShot) {
    SheetRow row{QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()), {}};
    for (const auto& [caption, shot] : shots)
        row.cells.push_back({caption, renderShot(brightness, size, shot)});
    return renderSheet(title, brightness, {row});
}

} // namespace screens
