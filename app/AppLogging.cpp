/*
 * Defines lcApp as "sabeli.app", showing warnings and above by default.
 */
#include "app/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "sabeli.app", QtWarningMsg)
