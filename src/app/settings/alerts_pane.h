#pragma once

#include "app/controls/settings_pane.h"

class QComboBox;
class QLabel;

namespace trelbo {

class PreviewStage;
class SettingsView;
class SoundSettingsView;
class TrelboButton;

// The Alerts section: the island preview (its header with the sample amount chips and the replay
// button, above the stage), the style and icon pickers, the order sound block and a real test
// order. The preview and the amount belong to the settings view; this pane reads and sets them
// there. Pickers are re-synced, signals blocked, on every change of the preferences, and only a
// pick of another entry writes.
class AlertsPane : public SettingsPane {
    Q_OBJECT
public:
    explicit AlertsPane(SettingsView& view, QWidget* parent = nullptr);

    PreviewStage* stage() const { return m_stage; }
    QWidget* chipGroup() const { return m_chips; }
    TrelboButton* chip(bool big) const { return big ? m_big : m_small; }
    TrelboButton* replayButton() const { return m_replay; }
    QComboBox* stylePicker() const { return m_style; }
    QLabel* styleDetail() const { return m_styleDetail; }
    QComboBox* iconPicker() const { return m_icon; }
    SoundSettingsView* soundBlock() const { return m_sound; }
    TrelboButton* testButton() const { return m_test; }

private:
    QWidget* makePreviewBlock(QWidget* parent);
    QWidget* makeStyleBlock(QWidget* parent);
    QWidget* makeIconBlock(QWidget* parent);
    QWidget* makeTestBlock(QWidget* parent);
    void syncPickers();
    void syncChips();
    void syncTest();

    SettingsView& m_view;
    PreviewStage* m_stage = nullptr;
    QWidget* m_chips = nullptr;
    TrelboButton* m_small = nullptr;
    TrelboButton* m_big = nullptr;
    TrelboButton* m_replay = nullptr;
    QComboBox* m_style = nullptr;
    QLabel* m_styleDetail = nullptr;
    QComboBox* m_icon = nullptr;
    SoundSettingsView* m_sound = nullptr;
    TrelboButton* m_test = nullptr;
};

} // namespace trelbo
