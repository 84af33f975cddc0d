// The font caches that cairo, Pango and fontconfig keep for a process's lifetime.
#pragma once

namespace otdr {

// releaseFontCaches: hands back the caches, so that a leak check at the
// program's exit sees only its own memory. For a program's end, after its
// last drawing: nothing may be drawn afterwards.
void releaseFontCaches();

}  // namespace otdr
