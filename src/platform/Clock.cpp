// The clock is all system: the backend, included here, is the whole of it.
#include "platform/Clock.h"

#if defined(_WIN32)
#include "Windows/Clock.inc"
#else
#include "Unix/Clock.inc"
#endif
