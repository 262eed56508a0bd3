/*
 * Turns run-record entries into Prometheus text-format gauges and writes them to a file.
 * LastRunMetrics is a fixed table of name, help text and a function that gives one entry's sample
 * value, or an empty string for none. Text walks that table, builds one family per metric with one
 * sample per entry that is not a dry run, and then adds a quayhost_run_refused family for the
 * refused runs. Family drops a metric that has no samples, so no HELP and TYPE header stands
 * alone. Write replaces the file through QSaveFile.
 */
#include "host/uRunMetrics.h"

#include "framework/uExceptions.h"

#include <QSaveFile>
#include <functional>

namespace {

// A label value: backslash, double quote and line feed escaped.
QString LabelValue(QString value) {
  // Backslashes are escaped first; otherwise the backslashes added for quotes would be doubled.
  // Example: a"b becomes a\"b.
  value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  value.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  return value;
}

// Milliseconds since the epoch divided by 1000 and shown with three decimals: 1500 ms becomes
// "1.500".
QString Seconds(const QDateTime& time) { return QString::number(time.toMSecsSinceEpoch() / 1000.0, 'f', 3); }

struct TMetric {
  const char* Name;
  const char* Help;
  // The value for an entry; empty: no sample (a time not recorded).
  std::function<QString(const TRunRecordEntry&)> Value;
};

bool LastRunFinished(const TRunRecordEntry& e) {
  // An entry still running reports its previous run's status, so a run in progress does not drop
  // the success gauge to 0.
  return e.Running() ? e.PreviousStatus == QLatin1String("FINISHED") : e.Finished();
}

QString TimeOrNothing(const QDateTime& time) { return time.isValid() ? Seconds(time) : QString(); }

const std::vector<TMetric>& LastRunMetrics() {
  static const std::vector<TMetric> metrics{
      {"quayhost_last_run_success",
       "Whether the last run of the integration finished (1) or ended otherwise (0); a run in progress counts as "
       "the one before it.",
       [](const TRunRecordEntry& e) { return QString::number(LastRunFinished(e) ? 1 : 0); }},
      {"quayhost_last_run_start_timestamp_seconds", "When the last run of the integration started.",
       [](const TRunRecordEntry& e) { return TimeOrNothing(e.Started); }},
      {"quayhost_last_run_end_timestamp_seconds", "When the last run of the integration ended.",
       [](const TRunRecordEntry& e) { return e.Running() ? QString() : TimeOrNothing(e.Ended); }},
      {"quayhost_last_run_duration_seconds", "How long the last run of the integration took.",
       [](const TRunRecordEntry& e) {
         // A running entry or a missing time gives no sample. Started to Ended of 90250 ms gives
         // "90.250".
         if (e.Running() || !e.Started.isValid() || !e.Ended.isValid()) return QString();
         return QString::number(e.Started.msecsTo(e.Ended) / 1000.0, 'f', 3);
       }},
      {"quayhost_last_success_timestamp_seconds", "When the last finished run of the integration ended.",
       [](const TRunRecordEntry& e) {
         // LastSuccess is used when it is valid. Otherwise a finished entry uses its own Ended
         // time, and anything else gives an invalid time and so no sample.
         return TimeOrNothing(e.LastSuccess.isValid() || !e.Finished() ? e.LastSuccess : e.Ended);
       }},
      {"quayhost_last_run_exported_records", "Records the last run of the integration exported.",
       [](const TRunRecordEntry& e) { return e.Running() ? QString() : QString::number(e.RecordsExported); }},
      {"quayhost_last_run_delivered_files", "Files the last run of the integration delivered to the server.",
       [](const TRunRecordEntry& e) { return e.Running() ? QString() : QString::number(e.FilesDelivered); }},
      {"quayhost_last_run_sent_bytes", "Bytes of the files the last run of the integration delivered.",
       [](const TRunRecordEntry& e) { return e.Running() ? QString() : QString::number(e.BytesSent); }},
  };
  return metrics;
}

QString Labels(const QString& dataFolder, const TRunRecordEntry& e) {
  return QStringLiteral("{data_folder=\"%1\",integration=\"%2\"}")
      .arg(LabelValue(dataFolder), LabelValue(e.Integration));
}

QString Family(const char* name, const char* help, const QStringList& samples) {
  if (samples.isEmpty()) return QString();
  return QStringLiteral("# HELP %1 %2\n# TYPE %1 gauge\n").arg(QLatin1String(name), QLatin1String(help)) +
         samples.join(QString());
}

}  // namespace

namespace RunMetrics {

QString Text(const std::vector<TRunRecordEntry>& entries, const std::vector<TRunRecordEntry>& refused,
             const QString& dataFolder) {
  QString text;
  for (const TMetric& metric : LastRunMetrics()) {
    QStringList samples;
    for (const TRunRecordEntry& e : entries) {
      // Dry runs never reach the metrics.
      if (e.DryRun) continue;
      const QString value = metric.Value(e);
      if (!value.isEmpty())
        samples << QLatin1String(metric.Name) + Labels(dataFolder, e) + QLatin1Char(' ') + value + QLatin1Char('\n');
    }
    text += Family(metric.Name, metric.Help, samples);
  }
  QStringList refusals;
  for (const TRunRecordEntry& e : refused)
    refusals << QStringLiteral("quayhost_run_refused") + Labels(dataFolder, e) + QStringLiteral(" 1\n");
  text += Family("quayhost_run_refused",
                 "1 while a run of the integration refused because another process held the data folder stands "
                 "(until a later run of it starts).",
                 refusals);
  return text;
}

void Write(const QString& fileName, const QString& text) {
  QSaveFile file(fileName);
  // Owner may read and write; group and others may read.
  const auto readable =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  // The steps run in order, and the first failure throws with QSaveFile's error text. Nothing is
  // committed then, so the old file stays as it was.
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(readable) || file.write(text.toUtf8()) < 0 ||
      !file.commit())
    throw Exception(QStringLiteral("Could not write the metrics file %1: %2").arg(fileName, file.errorString()));
}

}  // namespace RunMetrics
