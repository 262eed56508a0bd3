/*
 * Builds and opens the sales selection: one row per invoice item for the subsidiary's receipts
 * created after a given date, with cashier, associates, tender, fee, comments, item details and
 * fourteen item UDF columns joined in. The constructor keeps the base statement. OpenSales and
 * OpenSalesWindow both go through OpenWith, which restores that base, appends the return filter
 * and an optional window line, binds the parameters and opens. Callers walk FSales and then call
 * CloseSales, and SalesCount reports the size of the open selection.
 */
#include "rpro9/udmRPro9Sales.h"

#include "rpro9/udmRPro9DBAccess.h"

namespace {

// Produces "invnudf.UDF_1 as UDF_1, ..., invnudf.UDF_14 as UDF_14", which fills the %1 slot of the
// select list.
QString ItemUdfColumns() {
  QStringList columns;
  for (int i = 1; i <= 14; ++i) columns << QStringLiteral("invnudf.UDF_%1 as UDF_%1").arg(i);
  return columns.join(QStringLiteral(", "));
}

}  // namespace

// QTY is signed by invoice type: type 0 gives items.qty and type 2 gives its negation. Any other
// type would give null, but OpenWith only admits types 0 and 2.
QString TdmRPro9Sales::InitialSalesSQL() {
  return QStringLiteral(
             "SELECT to_char(i.invc_sid) as DB_KEY, to_char(i.cust_sid) as CUST_SID, i.addr_no as ADDR_NO,\n"
             "       to_char(i.shipto_cust_sid) as SHIPTO_CUST_SID, i.shipto_addr_no as SHIPTO_ADDR_NO,\n"
             "       i.store_no as STORE_NO, i.workstation as WORKSTATION, to_char(i.invc_no) as INVC_NO,\n"
             "       i.post_date as POST_DATE, i.created_date as CREATED_DATE,\n"
             "       i.cashier_id as CASHIER_ID, cashier.empl_name as CASHIER_USERNAME,\n"
             "       cashier.rpro_full_name as CASHIER_FULLNAME,\n"
             "       i.clerk_id as ASSOC_ID, associate.empl_name as ASSOC_USERNAME,\n"
             "       associate.rpro_full_name as ASSOC_FULLNAME,\n"
             "       i.clerk_id2 as ASSOC2_ID, associate2.empl_name as ASSOC2_USERNAME,\n"
             "       associate2.rpro_full_name as ASSOC2_FULLNAME,\n"
             "       i.clerk_id3 as ASSOC3_ID, associate3.empl_name as ASSOC3_USERNAME,\n"
             "       associate3.rpro_full_name as ASSOC3_FULLNAME,\n"
             "       fee.amt as FEE_AMT, i.tender_type as TENDER_TYPE, tender.tender_name as TENDER_NAME,\n"
             "       comment1.comments as COMMENT1, comment2.comments as COMMENT2,\n"
             "       to_char(invn.ITEM_SID) as ITEM_SID, invn.item_no as ITEM_NO, invn.alu as ALU, invn.upc as UPC,\n"
             "       invn.dcs_code as DCS_CODE, dcsv.dcs_name as DCS_NAME, dcsv.c_name as ITEM_CLASS,\n"
             "       invn.description1 as DESCRIPTION1, invn.description2 as DESCRIPTION2,\n"
             "       invn.description3 as DESCRIPTION3, invn.description4 as DESCRIPTION4,\n"
             "       invn.vend_code as VEND_CODE, v.vend_name as VEND_NAME, invn.siz as SIZ, invn.attr as ATTR,\n"
             "       items.item_pos as ITEM_POS, items.orig_price as ORIG_PRICE, items.price as PRICE,\n"
             "       CASE i.invc_type WHEN 0 THEN items.qty WHEN 2 THEN -items.qty END as QTY,\n"
             "       %1\n"
             "  FROM invoice_v i\n"
             "  LEFT JOIN invc_item_v items ON items.invc_sid = i.invc_sid\n"
             "  LEFT JOIN employee_v cashier ON cashier.empl_id = i.cashier_id\n"
             "  LEFT JOIN employee_v associate ON associate.empl_id = i.clerk_id\n"
             "  LEFT JOIN employee_v associate2 ON associate2.empl_id = i.clerk_id2\n"
             "  LEFT JOIN employee_v associate3 ON associate3.empl_id = i.clerk_id3\n"
             "  LEFT JOIN inventory_v invn ON invn.item_sid = items.item_sid\n"
             "  LEFT JOIN dcs_v dcsv ON dcsv.dcs_code = invn.dcs_code\n"
             "  LEFT JOIN vendor_v v ON v.vend_code = invn.vend_code\n"
             "  LEFT JOIN invc_fee_v fee ON fee.invc_sid = i.invc_sid\n"
             "  LEFT JOIN pos_tender_v tender ON tender.tender_type = i.tender_type AND tender.sbs_no = i.sbs_no\n"
             "  LEFT JOIN invc_comment_v comment1 ON comment1.invc_sid = i.invc_sid AND comment1.comment_no = 1\n"
             "  LEFT JOIN invc_comment_v comment2 ON comment2.invc_sid = i.invc_sid AND comment2.comment_no = 2\n"
             "  LEFT JOIN invn_udf_v invnudf ON invnudf.sbs_no = i.SBS_NO AND invnudf.ITEM_SID = items.ITEM_SID\n"
             " WHERE i.sbs_no = :SbsNo\n"
             "   AND i.created_date > :PostDate\n"
             "   AND i.invc_no IS NOT NULL")
      .arg(ItemUdfColumns());
}

TdmRPro9Sales::TdmRPro9Sales() : FInitialSQL(InitialSalesSQL()), FSales(FInitialSQL) { FSales.SetBulkRead(true); }

TdmRPro9Sales::~TdmRPro9Sales() = default;

void TdmRPro9Sales::SetRPro9DB(TdmRPro9DBAccess* value) {
  FRPro9DB = value;
  FSales.SetConnection(value);
}

void TdmRPro9Sales::OpenSales(TDateTime LastPostDate, bool ExcludeReturns) {
  OpenWith(LastPostDate, ExcludeReturns, QString());
}

// Resetting to FInitialSQL first keeps lines from an earlier open from piling up. When returns are
// excluded, items.qty >= 0 also drops receipts that have no item row, whose qty is null through
// the LEFT JOIN.
void TdmRPro9Sales::OpenWith(TDateTime LastPostDate, bool ExcludeReturns, const QString& extraLine) {
  FSales.Close();
  FSales.SetSQLText(FInitialSQL);
  FSales.AddLine(ExcludeReturns ? QStringLiteral(" and i.invc_type = 0 and items.qty >= 0")
                                : QStringLiteral(" and i.invc_type in (0,2)"));
  // The extra line is appended after the return filter. The query is logged before the connection
  // module is checked.
  if (!extraLine.isEmpty()) FSales.AddLine(extraLine);
  if (OnDebugLogMsg) OnDebugLogMsg(QStringLiteral("Sales Export Query: ") + FSales.SQLText());
  if (!FRPro9DB) throw ERPro9DBError(QStringLiteral("The sales data has no database connection"));
  FSales.SetConnection(FRPro9DB);
  // Connect first: the before-connect step loads the settings the subsidiary number comes from.
  FRPro9DB->Connect();
  // Read only after Connect, because the settings supply the subsidiary number.
  FSales.SetParamInteger(QStringLiteral("SbsNo"), FRPro9DB->RPro9DBSettings()->SBSNum());
  // The date only: every receipt created since midnight at the start of that day.
  FSales.SetParamDate(QStringLiteral("PostDate"), LastPostDate);
  FSales.Open();
}

// The window runs from just after WindowStart up to and including WindowEnd. For windows
// 10:00–11:00 and 11:00–12:00, a receipt at exactly 11:00:00 falls only in the first. WindowStart
// is also passed as PostDate, so the date bound still applies.
void TdmRPro9Sales::OpenSalesWindow(TDateTime WindowStart, TDateTime WindowEnd, bool ExcludeReturns) {
  const QString pattern = QStringLiteral("'YYYY-MM-DD HH24:MI:SS'");
  // Writes each bound as a TO_DATE literal, using the pattern that the text of RPro9::DateTimeText
  // is read with.
  auto literal = [&pattern](TDateTime value) {
    return QStringLiteral("TO_DATE('%1', %2)").arg(RPro9::DateTimeText(value), pattern);
  };
  OpenWith(WindowStart, ExcludeReturns,
           QStringLiteral(" and i.created_date > %1 and i.created_date <= %2")
               .arg(literal(WindowStart), literal(WindowEnd)));
}

void TdmRPro9Sales::CloseSales() { FSales.Close(); }

// Returns 0 when the selection is closed, without querying the database.
qint64 TdmRPro9Sales::SalesCount() { return FSales.Active() ? FSales.SelectionCount() : 0; }
