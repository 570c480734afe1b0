#include "runner/desktop_program.h"

#ifdef ORBELLE_HAVE_WEBENGINE
#include "app/common/print.h"
#include "app/common/shared_gl_context.h"
#include "app/features/platform_web_view.h"
#include "runner/program_module.h"

#include <unistd.h>

namespace {

// The web engine module beside the program, loaded when the first web page opens. Without it (not
// built, or its libraries missing) every web page shows its failure panel.
orbelle::EmbeddedWebViewFactory webEngineModuleFactory() {
    return [](orbelle::EmbeddedWebViewSource source, orbelle::EmbeddedWebViewEvents events,
              QWidget* parent) -> orbelle::EmbeddedWebView* {
        using Create = orbelle::EmbeddedWebView* (*)(orbelle::EmbeddedWebViewSource*,
                                                     orbelle::EmbeddedWebViewEvents*, QWidget*);
        // Under root the engine's sandbox refuses to start and aborts the whole process; the sandbox
        // stays on, so web pages are off unless the user turned it off for the engine themselves.
        if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") &&
            !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"))) {
            orbelle::CommonPrint::instance().log("The web engine does not run as root with its sandbox");
            throw orbelle::WebViewUnavailableException();
        }
        static const Create create = []() -> Create {
            // The engine's start, run as the module loads, wants the shared context created.
            if (!orbelle::createSharedGlContext()) {
                orbelle::CommonPrint::instance().log("The web engine has no shared OpenGL context");
                return nullptr;
            }
            return reinterpret_cast<Create>(orbelle::programModuleFunction(
                "orbelle-webengine.so", "orbelleCreateWebEngineView", "web engine"));
        }();
        if (!create) throw orbelle::WebViewUnavailableException();
        return create(&source, &events, parent);
    };
}

} // namespace
#endif

int main(int argc, char** argv) {
#ifdef ORBELLE_HAVE_WEBENGINE
    return orbelle::runDesktopProgram(argc, argv, webEngineModuleFactory());
#else
    return orbelle::runDesktopProgram(argc, argv);
#endif
}
