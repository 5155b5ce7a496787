#pragma once

namespace brindle {

// Adds the Material Icons font from the program's resources, so that icons
// draw on systems that have no such font installed (Windows). Needs the
// application object; returns false when the font could not be added.
bool loadIconFont();

// The program's icon for its windows, from its resources: a build that is
// run where it was built has no installed icon theme entry to find.
void setProgramIcon();

} // namespace brindle
