#pragma once

// Qt's painting mistakes show only as warnings (a second painter on a device, a painter ended
// under another, a device destroyed while painted): tests that draw call failOnPaintingWarnings()
// in init(), so that any of them fails the test function that caused it, and tests of the real
// program look for them in its output.

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

namespace trelbo::test {

// A line of a painting warning, as Qt writes it.
inline const QRegularExpression& paintingWarning()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(QPainter|QPaintDevice|QPaintEngine|QBackingStore|QWidget::repaint|QPixmap|QImage)\b.*$)"),
        QRegularExpression::MultilineOption);
    return pattern;
}

inline void failOnPaintingWarnings()
{
    QTest::failOnWarning(paintingWarning());
}

// The painting warnings among a program's output.
inline QStringList paintingWarningsIn(const QByteArray& output)
{
    QStringList found;
    QRegularExpressionMatchIterator it = paintingWarning().globalMatch(QString::fromUtf8(output));
    while (it.hasNext())
        found.append(it.next().captured(0));
    return found;
}

} // namespace trelbo::test
