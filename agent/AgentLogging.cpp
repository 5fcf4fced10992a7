/*
 * Defines the agent logging category, which shows warnings and above by default.
 */
#include "agent/AgentLogging.h"

Q_LOGGING_CATEGORY(lcAgent, "sabeli.agent", QtWarningMsg)
