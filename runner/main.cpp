#include "runner/desktop_program.h"

#ifdef ORBELLE_HAVE_WEBENGINE
#include "webview/webengine_web_view.h"
#endif

int main(int argc, char** argv) {
#ifdef ORBELLE_HAVE_WEBENGINE
    return orbelle::runDesktopProgram(argc, argv, orbelle::webEngineWebViewFactory());
#else
    return orbelle::runDesktopProgram(argc, argv);
#endif
}
