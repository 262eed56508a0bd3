// Dates of the store that an export file cannot carry (text the reader cannot parse, a
// date the driver cannot give, a year before 1900 or after 9999): read as no date and
// reported once per record and column, so one bad record neither stops a run nor goes unseen.
#pragma once

#include "framework/uDateTime.h"
#include "rpro9/uRPro9Query.h"

#include <QSet>
#include <QString>
#include <functional>

class TExportDateReader {
public:
  // What the date is to the record, for the warning's last words.
  enum class TUse {
    Written,     // a column of the export line: written as an empty field
    RecordDate,  // a date the selection and the record of sent records go by
  };
  using TWarn = std::function<void(const QString& message)>;

  explicit TExportDateReader(TWarn warn) : FWarn(std::move(warn)) {}

  // The field's date and time; 0 when null or refused. RecordKey() names the record
  // ("Receipt 6123...") and is called only for a refused date. A date that cannot be read
  // never throws.
  template <typename TRecordKey>
  TDateTime Read(const TRPro9Field& field, const TRecordKey& recordKey, TUse use) {
    QString refused;
    const TDateTime value = field.AsDateTimeInRange(refused);
    if (!refused.isNull()) Refuse(recordKey(), field.FieldName(), refused, use);
    return value;
  }

private:
  void Refuse(const QString& recordKey, const QString& column, const QString& asRead, TUse use);

  TWarn FWarn;
  QSet<QString> FReported;  // "<record key>|<column>": a receipt's lines warn once
};
