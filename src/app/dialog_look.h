// What every window of the program shares: the light grey dialog ground
// with black text, sizes in dialog units, the program icon and the integer
// edits whose range OK checks.
#pragma once

#include <QIcon>
#include <QRect>
#include <QString>

#include <optional>

class QLineEdit;
class QWidget;

namespace vormel::app {

// The caption of the prompts that the program gives as the platform would
// (range refusals): the application's own title.
inline constexpr const char* kApplicationTitle = "Vormel Windows ｱﾌﾟﾘｹｰｼｮﾝ";

void applyDialogColours(QWidget& dialog);

// A rectangle given in dialog units: a quarter of the average character
// width and an eighth of the line height of the widget's font, so that a
// fixed layout grows with the font.
QRect dialogUnitRect(const QWidget& widget, int x, int y, int width, int height);

QIcon programIcon();

// A line edit for an integer. It keeps whatever is typed, for OK to check:
// a validator would drop the keys that overshoot its range, so that 100
// typed into a field of 1 to 99 stood as 10 and passed, and a spin box would
// clamp a value out of range silently, where OK must refuse it.
QLineEdit* makeIntegerEdit(QWidget* parent);

// The edit's whole text as an integer, when it is one.
std::optional<int> integerValue(const QLineEdit& edit);

// The value when it lies in low..high; otherwise a prompt that names the
// range, the focus back on the edit with its text selected, and nothing.
std::optional<int> checkedInteger(QLineEdit& edit, int low, int high);

}  // namespace vormel::app
