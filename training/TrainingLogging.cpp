/*
 * Defines lcTraining, which shows only warnings and worse by default.
 */
#include "training/TrainingLogging.h"

Q_LOGGING_CATEGORY(lcTraining, "sabeli.training", QtWarningMsg)
