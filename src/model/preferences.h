#pragma once

#include "model/order_sound.h"
#include "model/order_style.h"
#include "model/release_features.h"
#include "platform/user_defaults.h"

#include <QJsonObject>
#include <QObject>
#include <optional>

namespace trelbo {

// The one-time import of three alert settings from the legacy application's preferences.
struct PreferenceTransition {
    // An integer above 0 under this key means the import has run.
    static constexpr QStringView marker = u"trelboPreferenceVersion";

    // Copies "orderStyle" (a style identifier), "celebrateBigOrders" and "playOrderSound"
    // (Booleans) from `legacy` where `defaults` has no value yet, then sets the marker, also when
    // nothing was usable. Does nothing once the marker is set.
    static void importLegacy(const QJsonObject& legacy, UserDefaults& defaults);
};

// The user's alert settings. Each setter stores the value, announces it (its own signal, then
// changed()) on every assignment, equal or not, and writes it to the user defaults at once.
// Where a requested value is replaced (a style the release does not offer, a volume out of
// range), observers see the requested value first, then its replacement. Main thread only.
class Preferences final : public QObject {
    Q_OBJECT
public:
    // Without a legacy dictionary, the standard defaults of the production edition import the
    // legacy application's domain once; any other defaults import nothing.
    explicit Preferences(UserDefaults& defaults = UserDefaults::standard(),
                         ReleaseFeatures features = ReleaseFeatures::launch(),
                         const std::optional<QJsonObject>& legacy = std::nullopt,
                         QObject* parent = nullptr);

    UserDefaults& defaults() const { return m_defaults; }
    const ReleaseFeatures& features() const { return m_features; }
    OrderStyle orderStyle() const { return m_orderStyle; }
    OrderIcon orderIcon() const { return m_orderIcon; }
    bool celebrateBigOrders() const { return m_celebrateBigOrders; }
    bool playOrderSound() const { return m_playOrderSound; }
    OrderSound orderSound() const { return m_orderSound; }
    double soundVolume() const { return m_soundVolume; }
    const QString& importedSoundFilename() const { return m_importedSoundFilename; }
    const QString& importedSoundLabel() const { return m_importedSoundLabel; }

    // The styles the settings and the menu offer.
    QList<OrderStyle> availableStyles() const { return m_features.styles(); }

    // Publishes the feature set only; the style is not re-resolved.
    void setFeatures(const ReleaseFeatures& features);
    // Publishes the feature set, then sets the style resolved under it.
    void apply(const ReleaseFeatures& features);

    void setOrderStyle(OrderStyle style);
    void setOrderIcon(OrderIcon icon);
    void setCelebrateBigOrders(bool on);
    void setPlayOrderSound(bool on);
    void setOrderSound(OrderSound sound);
    void setSoundVolume(double volume);
    // Publishes a volume the user is still choosing (a drag), so a playing sound follows it,
    // without writing it; the next setSoundVolume() writes.
    void showSoundVolume(double volume);
    void setImportedSoundFilename(const QString& filename);
    void setImportedSoundLabel(const QString& label);

    // Not finite gives 1, below 0 gives 0, 1 and above give 1.
    static double clampedVolume(double volume);

Q_SIGNALS:
    void featuresChanged(const trelbo::ReleaseFeatures& features);
    void orderStyleChanged(trelbo::OrderStyle style);
    void orderIconChanged(trelbo::OrderIcon icon);
    void celebrateBigOrdersChanged(bool on);
    void playOrderSoundChanged(bool on);
    void orderSoundChanged(trelbo::OrderSound sound);
    void soundVolumeChanged(double volume);
    void importedSoundFilenameChanged(const QString& filename);
    void importedSoundLabelChanged(const QString& label);
    // After every field signal.
    void changed();

private:
    template <class T, class Signal>
    void publish(T& field, const T& value, Signal signal);

    UserDefaults& m_defaults;
    ReleaseFeatures m_features;
    OrderStyle m_orderStyle = OrderStyle::floodRich;
    OrderIcon m_orderIcon = OrderIcon::mark;
    bool m_celebrateBigOrders = true;
    bool m_playOrderSound = true;
    OrderSound m_orderSound = OrderSound::automatic;
    double m_soundVolume = 1;
    QString m_importedSoundFilename;
    QString m_importedSoundLabel;
};

} // namespace trelbo
