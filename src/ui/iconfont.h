#pragma once

namespace brindle {

// Adds the Material Icons font from the program's resources, so that icons
// draw on systems that have no such font installed (Windows). Needs the
// application object; returns false when the font could not be added.
bool loadIconFont();

} // namespace brindle
