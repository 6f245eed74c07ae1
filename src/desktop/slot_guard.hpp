#pragma once
// Qt must not see an exception leave a slot; a failing action is handed to the failure hook instead.
#include <exception>

#include "core/uncaught_hook.hpp"

namespace qelvora::desktop {

template <class F>
void guard_slot(F&& action) noexcept {
    try {
        action();
    } catch (...) {
        UncaughtHook::instance().handle(std::current_exception());
    }
}

}  // namespace qelvora::desktop
