// Shows the settings dialog and exits with its status.
#include "fconfig.h"

int main() { return RunSettingsDialog(); }
