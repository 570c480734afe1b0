// The desktop's window button settings: GNOME's button-layout text and KDE's two letter strings.
#include "app/plugins/window/window_button_layout.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    fuzz::Input in(data, size);
    const std::string left = in.text(32);
    const std::string rest = in.rest();
    auto check = [](const std::optional<WindowButtonLayout>& layout) {
        if (!layout) return;
        // Each of the three buttons at most once over both sides.
        if (layout->left.size() + layout->right.size() > 3) std::abort();
    };
    check(parseGnomeButtonLayout(rest));
    check(parseKdeButtons(left, rest));
    return 0;
}
