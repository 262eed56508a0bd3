// The sales data of Retail Pro 9: the receipt lines an export run writes, one row per item
// of a receipt with the receipt's header, people, tender, comments and the item's data.
#pragma once

#include "rpro9/uRPro9Query.h"

#include <QString>
#include <functional>

class TdmRPro9DBAccess;

class TdmRPro9Sales {
public:
  TdmRPro9Sales();
  ~TdmRPro9Sales();
  TdmRPro9Sales(const TdmRPro9Sales&) = delete;
  TdmRPro9Sales& operator=(const TdmRPro9Sales&) = delete;

  // The connection module the query runs on; not owned, must outlive this module.
  TdmRPro9DBAccess* RPro9DB() const { return FRPro9DB; }
  void SetRPro9DB(TdmRPro9DBAccess* value);

  // For the owning run's log; a failure is thrown, never only logged.
  std::function<void(const QString& Msg)> OnLogMsg;
  std::function<void(const QString& Msg)> OnDebugLogMsg;

  // Selects the lines of the subsidiary's receipts created after the start of the day of
  // LastPostDate, without returns and negative quantities when ExcludeReturns is set.
  // Connection and statement errors are thrown (ERPro9DBError).
  void OpenSales(TDateTime LastPostDate, bool ExcludeReturns);
  // Selects the same lines of the receipts created after WindowStart and at or before
  // WindowEnd (both to the second): the late receipts a lookback looks for.
  void OpenSalesWindow(TDateTime WindowStart, TDateTime WindowEnd, bool ExcludeReturns);
  void CloseSales();
  // The sales selection: walk it with Eof/Next and read its columns by name.
  TRPro9Query& qrySales() { return FSales; }
  // The number of lines the open selection holds in all (counted by the database); 0 when
  // it is closed. Throws ERPro9DBError.
  qint64 SalesCount();

  // The statement every open starts from.
  static QString InitialSalesSQL();

private:
  void OpenWith(TDateTime LastPostDate, bool ExcludeReturns, const QString& extraLine);

  TdmRPro9DBAccess* FRPro9DB = nullptr;
  QString FInitialSQL;
  TRPro9Query FSales;
};
