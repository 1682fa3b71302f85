#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace trelbo {

class DisplayPreferences;

// The island's display: "Automatic", then each connected display ("· Built-in" after a laptop
// panel), then "Disconnected display" while the chosen one is away, so the choice stays shown
// until it returns. Rebuilt with signals blocked on every change of the displays or the choice;
// a pick writes the choice.
class DisplaySettingsView : public QWidget {
    Q_OBJECT
public:
    explicit DisplaySettingsView(DisplayPreferences& preferences, QWidget* parent = nullptr);

    QComboBox* picker() const { return m_picker; }
    QLabel* note() const { return m_note; }

private:
    void refresh();

    DisplayPreferences& m_preferences;
    QComboBox* m_picker;
    QLabel* m_note;
};

} // namespace trelbo
