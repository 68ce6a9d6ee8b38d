// Interruptions are all system: the backend, included here, is the whole
// of it.
#include "platform/Interrupt.h"

#if defined(_WIN32)
#include "Windows/Interrupt.inc"
#else
#include "Unix/Interrupt.inc"
#endif
