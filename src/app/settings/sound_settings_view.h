#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QGraphicsOpacityEffect;

class QLabel;
class QSlider;

namespace trelbo {

class Notice;
class Preferences;
class SoundController;
class SwitchToggle;
class TrelboButton;

// The order sound block of the Alerts pane: sound on or off, which sound, its volume, a preview,
// and a custom file chosen from disk and imported by the controller. Choices go straight to the
// controller's preferences; the block re-reads both objects on every change of either, with the
// controls' signals blocked, and acts only on the user's own signals.
//
// "Choose file…" opens a file dialog without blocking (window-modal on the active window when
// there is one) and stays disabled while it shows; a confirmed file starts the import on the next
// turn. The dialog closes when the block goes. A dragged volume is heard at once and written
// where the drag ends (released, at rest, or the block gone). The wheel moves the volume only
// while the slider has the keyboard focus. A preview
// keeps playing when the block goes; the settings window stops it on close.
class SoundSettingsView : public QWidget {
    Q_OBJECT
public:
    // Makes the dialog that "Choose file…" configures and opens; by default a QFileDialog.
    using DialogFactory = std::function<QFileDialog*(QWidget* parent)>;

    explicit SoundSettingsView(SoundController& sounds, QWidget* parent = nullptr);
    ~SoundSettingsView() override;

    SoundController& sounds() const { return m_sounds; }
    Preferences& preferences() const;

    // The whole percentage a volume shows. The volume times 100 is lifted by 1e-9 before it is
    // cut to a whole number, so 0.57 (56.99999999999999 once multiplied) shows 57.
    static int percent(double volume);
    // The file types, one glob per extension with every letter in both cases, since GTK and
    // portal dialogs match globs case-sensitively ("*.[wW][aA][vV]" …).
    static QStringList patterns();
    // The dialog's one name filter: the explanation, then the globs in brackets.
    static QString nameFilter();

    void setDialogFactory(DialogFactory factory) { m_dialogFactory = std::move(factory); }
    // The dialog while it shows; null otherwise.
    QFileDialog* openDialog() const { return m_dialog; }
    void chooseFile();

    // ---- Parts, for tests and the sheet ----
    SwitchToggle* toggle() const { return m_toggle; }
    QComboBox* soundPicker() const { return m_soundPicker; }
    QLabel* detail() const { return m_detail; }
    QWidget* volumeRow() const { return m_volumeRow; }
    QSlider* volumeSlider() const { return m_slider; }
    QLabel* percentLabel() const { return m_percent; }
    TrelboButton* previewButton() const { return m_preview; }
    TrelboButton* chooseButton() const { return m_choose; }
    TrelboButton* removeButton() const { return m_remove; }
    QLabel* status() const { return m_status; }
    Notice* errorNotice() const { return m_error; }

private:
    void refresh();
    // Stores the volume at a slider position, unless the stored volume already shows it and no
    // dragged volume waits to be written.
    void storeVolume(int position);
    // Writes the volume a drag has shown, if it has not been written.
    void storeShownVolume();
    void finishChoosing(QFileDialog* dialog, int result);

    SoundController& m_sounds;
    DialogFactory m_dialogFactory;
    QPointer<QFileDialog> m_dialog;
    SwitchToggle* m_toggle;
    QComboBox* m_soundPicker;
    QLabel* m_detail;
    QWidget* m_volumeRow;
    QGraphicsOpacityEffect* m_volumeDimming;
    QSlider* m_slider;
    QLabel* m_percent;
    // The position a drag published and nothing has written yet; the timer waits for it to rest.
    std::optional<int> m_shownVolume;
    QTimer m_volumeRest;
    TrelboButton* m_preview;
    TrelboButton* m_choose;
    TrelboButton* m_remove;
    QLabel* m_status;
    Notice* m_error;
};

} // namespace trelbo
