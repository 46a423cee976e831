// callord: the operator record, its date key, the call-sign screen and the
// texts written. Everything here works on bytes in memory; the run itself
// is in main.cc and replace.cc.
#pragma once

#include "callord/call_screen.h"
#include "callord/date_key.h"
#include "callord/record.h"
#include "callord/text_out.h"
