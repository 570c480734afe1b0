// What a record reader refused with: "format: <message>" for a FormatException, "type: <message>"
// for a JsonReadError, "" when it read without either.
#pragma once

#include "app/common/errors.h"
#include "app/models/record.h"

#include <string>

namespace orbelle::test {

template <class Read> std::string readFailure(Read&& read) {
    try {
        read();
    } catch (const FormatException& e) {
        return std::string("format: ") + e.what();
    } catch (const JsonReadError& e) {
        return std::string("type: ") + e.what();
    }
    return {};
}

} // namespace orbelle::test
