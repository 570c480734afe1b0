// An autostart entry as found in the user's configuration, which other programs may have written.
#include "app/services/auto_launch.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const std::string_view text = fuzz::textOf(data, size);
    const AutostartEntryState state = readAutostartEntry(text);
    // Whatever path was read must survive our own quoting unchanged.
    if (state.program && firstDesktopExecArgument(quoteDesktopExecArgument(*state.program)) != state.program)
        __builtin_trap();
    (void)firstDesktopExecArgument(text);
    return 0;
}
