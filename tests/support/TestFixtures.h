// What tests share: the recording sinks and, once loaded from a fixture, a ready test double.
#pragma once

#include "RecordingSinks.h"
