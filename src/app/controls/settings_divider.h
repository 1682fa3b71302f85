#pragma once

#include <QWidget>

namespace trelbo {

// A hairline across the width it is given: 1 point high, in the hairline colour.
class SettingsDivider : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace trelbo
