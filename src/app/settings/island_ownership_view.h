#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;

namespace trelbo {

class IslandOwnership;
class Notice;
class TrelboButton;

// Who draws at the notch: a warning that names another running edition holding it, else whether
// alerts appear at the display; in the staging edition its switch for drawing at the notch
// (refused while another edition runs: the box snaps back to what ownership decided); and the
// button that opens the preview window.
class IslandOwnershipView : public QWidget {
    Q_OBJECT
public:
    IslandOwnershipView(IslandOwnership& ownership, bool staging, std::function<void()> onPreview = {},
                        QWidget* parent = nullptr);

    Notice* conflictNotice() const { return m_conflict; }
    QLabel* note() const { return m_note; }
    // Null outside the staging edition.
    QCheckBox* stagingSwitch() const { return m_switch; }
    TrelboButton* previewButton() const { return m_preview; }

private:
    void refresh();

    IslandOwnership& m_ownership;
    std::function<void()> m_onPreview;
    Notice* m_conflict;
    QLabel* m_note;
    QCheckBox* m_switch = nullptr;
    TrelboButton* m_preview;
};

} // namespace trelbo
