#pragma once

#include <QColor>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <array>
#include <optional>

namespace trelbo {

// How one step's badge and name look for a current step (none before the first step, 0 to 2 for
// the step in progress, 3 or more when all are done).
struct StepVisual {
    QColor circle;
    bool check = false; // a check mark; otherwise the step's number
    QColor glyph;       // the check mark's or the number's colour
    QColor name;

    bool operator==(const StepVisual&) const = default;
};

// A current step below 0 counts as none.
StepVisual stepVisual(int index, std::optional<int> current);
// The spoken label: "Setup has 3 steps", "Setup step 2 of 3, Connect", "All setup steps done".
QString stepLabel(std::optional<int> current);

// The setup's progress capsule: "Sign in", "Connect", "Live", each with a numbered (or checked)
// circle, joined by short hairlines. One accessible element named by stepLabel.
class StepIndicator : public QWidget {
    Q_OBJECT
public:
    static const std::array<QStringView, 3>& steps();

    explicit StepIndicator(std::optional<int> current = std::nullopt, QWidget* parent = nullptr);

    std::optional<int> current() const { return m_current; }
    void setCurrent(std::optional<int> current);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<int> m_current;
};

} // namespace trelbo
