/*
 * Defines the one shared TSettings object; both flags start false.
 */
#include "settings.h"

TSettings Settings;
