#pragma once
// The desktop's appearance settings from the freedesktop settings portal: the accent colour and the
// preferred colour scheme, read once and then followed through the portal's change signal. The
// application and the kit read them from the one process-wide reader.
//
//   appearancePortal().read([](const AppearanceSettings& s) { use(s.accentColor); });
//   QObject::connect(&appearancePortal(), &AppearancePortal::brightnessChanged, ...);
#include "vessa_ui/values/theme_mode.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDBusConnection;
class QVariant;

namespace vessa {

struct AppearanceSettings {
    // None when the desktop sets none (or the portal is missing).
    std::optional<QColor> accentColor;
    // None for "no preference" (or the portal is missing).
    std::optional<Brightness> brightness;
    // The failure text of a read that failed for another reason than a missing portal or key.
    std::optional<QString> accentError;
    std::optional<QString> schemeError;
};

class AppearancePortal : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kNamespace = "org.freedesktop.appearance";

    // On the session bus.
    explicit AppearancePortal(QObject* parent = nullptr);
    explicit AppearancePortal(const QDBusConnection& bus, QObject* parent = nullptr);
    ~AppearancePortal() override;

    // Reads both settings; `done` runs once, on a later turn of the event loop, with what was found.
    void read(std::function<void(const AppearanceSettings&)> done);
    // The colour scheme last read or announced; none before a read or for "no preference".
    std::optional<Brightness> brightness() const { return brightness_; }

    // The portal's encodings: "color-scheme" 1 dark, 2 light, else no preference; "accent-color" an
    // (r, g, b) triple of doubles in 0..1, anything outside meaning unset.
    static std::optional<Brightness> brightnessFromScheme(quint32 scheme);
    static std::optional<QColor> colorFromTriple(double r, double g, double b);

Q_SIGNALS:
    // The desktop announced another colour scheme.
    void brightnessChanged(std::optional<Brightness> brightness);
    void accentColorChanged(std::optional<QColor> color);

private:
    friend class AppearancePortalRelay;
    // The portal's SettingChanged, its value already out of the D-Bus variant.
    void applySettingChange(const QString& ns, const QString& key, const QVariant& value);

    std::unique_ptr<QDBusConnection> bus_;
    std::optional<Brightness> brightness_;
};

// The process's reader, on the session bus; a test installs its own (nullptr restores the default).
AppearancePortal& appearancePortal();
void setAppearancePortal(AppearancePortal* portal);

} // namespace vessa
