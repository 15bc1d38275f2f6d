// Raise: calls an event handler when one is set, and does nothing when it
// is not. Every event of the engine is optional; callers write
//     Raise(OnEndZip, this, name, size, packed, position);
// instead of testing the handler first.
#pragma once

#include <utility>

namespace movrel {

template <class Event, class... Args>
void Raise(const Event& event, Args&&... args)
{
    if (event)
        event(std::forward<Args>(args)...);
}

}  // namespace movrel
