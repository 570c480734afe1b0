// The script engine as a module the program loads on the first user script: a start that runs none
// never maps Qt Qml.
#include "app/plugins/kelp_api/script_engine.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT orbelle::ScriptEngine* orbelleCreateScriptEngine() {
    return orbelle::makeScriptEngine().release();
}
