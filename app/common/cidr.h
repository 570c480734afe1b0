// Route ranges minus excluded ranges, as the smallest exact list of CIDR blocks (IPv4 then IPv6).
#pragma once

#include <qcoro/qcorofwd.h>

#include <string>
#include <vector>

namespace orbelle {

// Unparsable entries are skipped. A family without any route stands for its whole address space.
std::vector<std::string> subtractCidrs(const std::vector<std::string>& routes,
                                       const std::vector<std::string>& excluded);

// The same on a background worker.
QCoro::Task<std::vector<std::string>> subtractCidrsTask(std::vector<std::string> routes,
                                                        std::vector<std::string> excluded);

} // namespace orbelle
