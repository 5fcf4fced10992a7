/*
 * Defines lcKb, the category the kb code logs through; QtWarningMsg sets its default threshold.
 */
#include "kb/KbLogging.h"

Q_LOGGING_CATEGORY(lcKb, "sabeli.kb", QtWarningMsg)
