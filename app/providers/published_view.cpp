/*
 * Gives concurrent callers distinct publication ids, counting up from 1.
 */
#include "app/providers/published_view.h"

#include <atomic>

namespace orbelle::detail {

std::uint64_t nextPublicationId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace orbelle::detail
