/*
 * Defines the logging category of the network diagnosis under the name quenzal.diagnosis.
 */
#include "core/diagnosis/logging.h"

Q_LOGGING_CATEGORY(lcDiagnosis, "quenzal.diagnosis")
