// Runs a record reader on fuzzed input, letting through only the failures readers of outside
// answers may raise (a wrong shape, a refused text); anything else ends the run as a fault.
#pragma once

#include "app/common/errors.h"
#include "app/models/record.h"

namespace orbelle::fuzz {

template <class Read> void readOrRefuse(Read&& read) {
    try {
        read();
    } catch (const JsonReadError&) {
    } catch (const FormatException&) {
    }
}

} // namespace orbelle::fuzz
