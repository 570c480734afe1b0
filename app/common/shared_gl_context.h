// The OpenGL context the web engine shares its contexts with. With Qt::AA_ShareOpenGLContexts Qt
// would make and create one while the application starts, which loads the system's GL driver
// (under a software driver some 50 MB resident) into every run, also the many that never open a
// web page. Instead the program sets the attribute with a context of its own that is created only
// when the first web page opens.
#pragma once

namespace orbelle {

// Before the application object exists: asks for shared contexts and puts an uncreated context in
// Qt's place, so the application makes none at start.
void deferSharedGlContext();
// Before the web engine loads (its start checks the shared context): creates the deferred context
// for the primary screen, once. True when a created context is in place (also one Qt made).
bool createSharedGlContext();

} // namespace orbelle
