// Precompiled for every source of the application floors and the programs on them: the standard
// library, the JSON library and the Qt and QCoro headers that almost every file includes. Only
// outside headers belong here, so a change of our own headers never rebuilds the precompiled one.
#pragma once

#include "kit_pch.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <variant>

#include <QByteArray>
#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroTask>
#include <qcoro/qcorofuture.h>

#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<nlohmann::ordered_map>;
