#pragma once

#include <QIcon>
#include <QString>

// The tray icon's choices of setting "IconIndex": 0 is the program's own
// icon, 1 to 11 look like other everyday programs, 12 shows nothing.
inline constexpr int kTrayIconChoiceCount = 13;
inline constexpr int kTrayIconNone = 12;

// The choices' names in the order of their numbers.
QString TrayIconChoiceName(int index);
// The image of a choice: the desktop icon theme's look-alike where it has
// one, else one of our drawings; a transparent image for 12 and for any
// number outside 0..12.
QIcon TrayIconChoice(int index);
// Our own drawing of a choice, whatever the icon theme holds.
QIcon DrawnTrayIcon(int index);

// The program's icon, the same artwork as the installed one: a price line
// rising in red and turning down in green.
QIcon TickwellIcon();
