// The run record as Prometheus metrics in the text format, for the node exporter's
// textfile collector: per integration the last run's outcome, times, duration and
// figures, its last success, and whether a refused run stands.
#pragma once

#include "host/uRunRecord.h"

#include <QString>
#include <vector>

namespace RunMetrics {

// The metrics of the entries (as seen now; dry runs are left out) and the refused runs.
// Every series carries the labels data_folder (so the files of several installations on
// one machine never clash) and integration.
QString Text(const std::vector<TRunRecordEntry>& entries, const std::vector<TRunRecordEntry>& refused,
             const QString& dataFolder);
// Replaces fileName with text atomically (a new file renamed over the old one, so the
// collector never reads half a file), readable by everyone (the node exporter runs as
// its own user; the figures name no customer). Raises Exception when it cannot.
void Write(const QString& fileName, const QString& text);

}  // namespace RunMetrics
