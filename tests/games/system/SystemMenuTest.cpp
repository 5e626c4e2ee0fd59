// The system calls run in small games, driven by clicks and keys.
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>
