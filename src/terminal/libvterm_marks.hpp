// Which characters libvterm 0.1.4 takes as combining marks: it joins them to the glyph before.
#pragma once

namespace penwright::terminal {

// As libvterm decides, whatever later Unicode says: it keeps no limit on the marks it joins.
bool libvterm_combining(char32_t c);

}  // namespace penwright::terminal
