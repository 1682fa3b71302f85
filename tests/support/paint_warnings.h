#pragma once

// Qt's painting mistakes show only as warnings (a second painter on a device, a painter ended
// under another, a device destroyed while painted); tests that draw call this in init() so that
// any of them fails the test function that caused it.

#include <QRegularExpression>
#include <QTest>

namespace trelbo::test {

inline void failOnPaintingWarnings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(
        R"(^(QPainter|QPaintDevice|QPaintEngine|QBackingStore|QWidget::repaint|QPixmap|QImage)\b)")));
}

} // namespace trelbo::test
