// Precompiled once for all test executables (they reuse one compiled header).
#pragma once

#include "app_pch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
