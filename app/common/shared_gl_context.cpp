#include "app/common/shared_gl_context.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <QSurfaceFormat>

// Qt Gui's own accessors of the process-wide share context (exported, not in a public header).
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace orbelle {

void deferSharedGlContext() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qt_gl_global_share_context()) return;
    // Lives as long as the process: the engine holds it until the very end of the run.
    qt_gl_set_global_share_context(new QOpenGLContext);
}

bool createSharedGlContext() {
    QOpenGLContext* context = qt_gl_global_share_context();
    if (!context) return false;
    if (context->isValid()) return true;
    // Made before the application, the context has no screen yet; Qt's own takes the default format.
    context->setScreen(QGuiApplication::primaryScreen());
    context->setFormat(QSurfaceFormat::defaultFormat());
    return context->create();
}

} // namespace orbelle
