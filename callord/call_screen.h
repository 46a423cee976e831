// The call-sign screen.
#pragma once

#include "callord/record.h"

/// True when the call sign has at least 4 characters, only "A"-"Z", digits,
/// "-", "." and "/", at least one digit and no two digits side by side.
bool isPlausibleCall(const OperatorRecord& record);
