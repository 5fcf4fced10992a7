/*
 * Defines the panel's logging category, which by default shows only warnings and above.
 */
#include "panel/PanelLogging.h"

Q_LOGGING_CATEGORY(lcPanel, "sabeli.panel", QtWarningMsg)
