// The global settings record, for test programs built without the renderer
// (which defines it in the saver).
#include "settings.h"

TSettings Settings;
