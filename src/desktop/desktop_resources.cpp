#include "desktop/desktop_resources.hpp"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void init_logo_resource() { Q_INIT_RESOURCE(logo); }

namespace qelvora::desktop {

void init_desktop_resources() { init_logo_resource(); }

}  // namespace qelvora::desktop
