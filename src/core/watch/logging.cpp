/*
 * Defines the watch's logging category, under the name quenzal.watch.
 */
#include "core/watch/logging.h"

Q_LOGGING_CATEGORY(lcWatch, "quenzal.watch")
