// The core's check refused a profile's configuration: the message is the core's reason. Callers
// that explain a failed import tell this apart from a download or storage failure.
#pragma once

#include "app/common/errors.h"

namespace orbelle {

class ProfileRejectedException : public MessageException {
public:
    using MessageException::MessageException;
};

} // namespace orbelle
