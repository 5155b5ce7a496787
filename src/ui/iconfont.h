// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QString>

namespace brindle {

// Adds the Material Icons font from the program's resources, as the family
// iconFontFamily(), so that icons draw the same on every system, whatever it
// has installed. Needs the application object; returns false when the font
// could not be added.
bool loadIconFont();
QString iconFontFamily();

// Renames a TrueType font's family (and its PostScript name, without the
// blanks) in place, to a name of the same length, and fixes the checksums.
// False when the data is no such font or holds no such name.
bool renameFontFamily(QByteArray &font, const QString &from, const QString &to);

// The program's icon for its windows, from its resources: a build that is
// run where it was built has no installed icon theme entry to find.
void setProgramIcon();

} // namespace brindle
