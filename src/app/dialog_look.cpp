/*
 * Supplies the shared look of the dialogs and the reading of integer fields. Dialog units are
 * computed from a widget's current font at each call, so a later font change does not move what
 * was already placed. checkedInteger builds on integerValue and adds the range test and the
 * prompt; an empty result means the user has already been told.
 */
#include "app/dialog_look.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace vormel::app {

void applyDialogColours(QWidget& dialog) {
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    palette.setColor(QPalette::WindowText, Qt::black);
    dialog.setPalette(palette);
    // A child widget does not paint its own background by default; this makes the palette's Window
    // colour show there too.
    dialog.setAutoFillBackground(true);
}

QRect dialogUnitRect(const QWidget& widget, int x, int y, int width, int height) {
    const QFontMetrics metrics(widget.font());
    // The average width over both alphabets, rounded half up.
    const int averageWidth =
        (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 +
         1) /
        2;
    const int lineHeight = metrics.height();
    // Multiplying before dividing keeps the fraction until the end. If the 52 letters measure 364
    // pixels, the average is (14 + 1) / 2 = 7; with a line height of 16, the units 40, 10, 119, 10
    // become 70, 20, 208, 20.
    return QRect(x * averageWidth / 4, y * lineHeight / 8, width * averageWidth / 4,
                 height * lineHeight / 8);
}

QIcon programIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 0, 128));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    // An eighth note: the program checks songs.
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(7, 19, 10, 8));
    painter.drawRect(QRectF(15, 6, 2.5, 17));
    painter.drawRect(QRectF(15, 6, 9, 3));
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

QLineEdit* makeIntegerEdit(QWidget* parent) {
    return new QLineEdit(parent);
}

std::optional<int> integerValue(const QLineEdit& edit) {
    bool ok = false;
    // The C locale makes the reading independent of the user's regional settings; empty text,
    // stray characters and numbers too large for an int all clear ok.
    const int value = QLocale::c().toInt(edit.text().trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<int> checkedInteger(QLineEdit& edit, int low, int high) {
    const std::optional<int> value = integerValue(edit);
    // Both bounds are allowed values; text that is no integer gets the same prompt as one out of
    // range.
    if (value && *value >= low && *value <= high)
        return value;
    QMessageBox prompt(QMessageBox::Warning, QString::fromUtf8(kApplicationTitle),
                       QString("Enter an integer from %1 to %2.").arg(low).arg(high),
                       QMessageBox::Ok, edit.window());
    applyDialogColours(prompt);
    prompt.exec();
    edit.setFocus();
    edit.selectAll();
    return std::nullopt;
}

}  // namespace vormel::app
