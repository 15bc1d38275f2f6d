// The application's data compiled in under :/movrel: "movrel.svg" (the
// icon) and "movrel.desktop.in" (the desktop-file template, with @EXEC@ and
// @MIMETYPE@ to fill in). Call InitAppData once before reading them: the
// resources live in a static library, which the linker may otherwise leave out.
#pragma once

namespace movrel {

void InitAppData();

}  // namespace movrel
