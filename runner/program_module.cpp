/*
 * Finds a function in a library beside the executable; each call repeats the lookup, and a failed
 * one its log line, so callers keep the result.
 */
#include "runner/program_module.h"

#include "app/common/print.h"

#include <QCoreApplication>
#include <QLibrary>

namespace orbelle {

QFunctionPointer programModuleFunction(const char* fileName, const char* symbol, std::string_view what) {
    QLibrary module(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(fileName));
    // Set before resolve, which loads the library, so the returned pointer outlives this local
    // object.
    module.setLoadHints(QLibrary::PreventUnloadHint);
    const QFunctionPointer found = module.resolve(symbol);
    if (!found)
        CommonPrint::instance().log("The " + std::string(what) +
                                    " module is not available: " + module.errorString().toStdString());
    return found;
}

} // namespace orbelle
