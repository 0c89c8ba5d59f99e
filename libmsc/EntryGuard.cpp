// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/EntryGuard.h"

#include <cstdio>
#include <new>
#include <system_error>

namespace tavimar::msc {

void logFailure(const char* entryPoint, int status, const char* why) noexcept
{
    if (status != MscOk)
        std::fprintf(stderr, "libmsc: %s: %s (%d)\n", entryPoint, why ? why : statusReason(status), status);
}

int statusOfCurrentException() noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return MscOutOfResources;
    } catch (const std::system_error& e) {
        // How std::thread says no thread could be made.
        return e.code() == std::errc::resource_unavailable_try_again ? MscOutOfResources : MscInternalError;
    } catch (...) {
        return MscInternalError;
    }
}

} // namespace tavimar::msc
