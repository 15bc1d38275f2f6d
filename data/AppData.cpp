#include "AppData.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be called outside any namespace.
static void InitResources()
{
    Q_INIT_RESOURCE(movrel_assoc);
}

namespace movrel {

void InitAppData()
{
    InitResources();
}

}  // namespace movrel
