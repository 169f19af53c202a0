// The production renderer for the main window: TDrawer behind TViewDrawer.
#pragma once

#include "frm_main.h"

// Drawers on the given display's GL surfaces.
TDrawerFactory MakeDrawerFactory(plat::GLDisplay& Display);
