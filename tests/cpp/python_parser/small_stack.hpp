// Moved to tests/cpp/shared/small_stack.hpp, shared by every engine's tests.
#pragma once

#include "../shared/small_stack.hpp"
