// Whether Num Lock and Caps Lock are on, as the X server's keyboard
// indicators say. False where there is no X server (other platforms,
// offscreen tests).
#pragma once

namespace movrel {

bool NumLockOn();
bool CapsLockOn();

}  // namespace movrel
