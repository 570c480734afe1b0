#include "app/providers/core_handler_provider.h"

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const Provider<CoreController*> coreHandlerProvider{"coreHandlerProvider", Lifetime::keepAlive,
                                                    [](Ref&) { return &coreController(); }};

} // namespace orbelle
