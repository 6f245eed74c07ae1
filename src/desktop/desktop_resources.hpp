#pragma once

namespace qelvora::desktop {

// Registers the compiled resources (:/icon/logo.png); a static library's resources are otherwise
// dropped by the linker. Safe to call more than once.
void init_desktop_resources();

}  // namespace qelvora::desktop
