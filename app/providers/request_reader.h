// The request client's view of the state container: what the HTTP overrides and Request read at
// each decision. The start-up installs it once the container exists:
//
//   bootstrap().provide(httpOverridesService.overrideWithValue(
//       std::make_shared<TervaneHttpOverrides>(containerRequestReader(container))));
//   request().setReader(containerRequestReader(container));
#pragma once

#include <memory>

namespace orbelle {

class ProviderContainer;
class RequestReader;

// Reads the container when asked; the container must outlive the reader's users.
std::shared_ptr<RequestReader> containerRequestReader(ProviderContainer& container);

} // namespace orbelle
