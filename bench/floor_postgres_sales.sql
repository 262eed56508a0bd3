-- The floor of the sales export on PostgreSQL: the export's own statement (all receipts,
-- returns included, subsidiary 1, the parameters written in), for psql's \copy. One
-- statement without a closing semicolon; the benchmark joins its lines.
SELECT to_char(i.invc_sid) as DB_KEY, to_char(i.cust_sid) as CUST_SID, i.addr_no as ADDR_NO,
       to_char(i.shipto_cust_sid) as SHIPTO_CUST_SID, i.shipto_addr_no as SHIPTO_ADDR_NO,
       i.store_no as STORE_NO, i.workstation as WORKSTATION, to_char(i.invc_no) as INVC_NO,
       i.post_date as POST_DATE,
       i.cashier_id as CASHIER_ID, cashier.empl_name as CASHIER_USERNAME,
       cashier.rpro_full_name as CASHIER_FULLNAME,
       i.clerk_id as ASSOC_ID, associate.empl_name as ASSOC_USERNAME,
       associate.rpro_full_name as ASSOC_FULLNAME,
       i.clerk_id2 as ASSOC2_ID, associate2.empl_name as ASSOC2_USERNAME,
       associate2.rpro_full_name as ASSOC2_FULLNAME,
       i.clerk_id3 as ASSOC3_ID, associate3.empl_name as ASSOC3_USERNAME,
       associate3.rpro_full_name as ASSOC3_FULLNAME,
       fee.amt as FEE_AMT, i.tender_type as TENDER_TYPE, tender.tender_name as TENDER_NAME,
       comment1.comments as COMMENT1, comment2.comments as COMMENT2,
       to_char(invn.ITEM_SID) as ITEM_SID, invn.item_no as ITEM_NO, invn.alu as ALU, invn.upc as UPC,
       invn.dcs_code as DCS_CODE, dcsv.dcs_name as DCS_NAME, dcsv.c_name as ITEM_CLASS,
       invn.description1 as DESCRIPTION1, invn.description2 as DESCRIPTION2,
       invn.description3 as DESCRIPTION3, invn.description4 as DESCRIPTION4,
       invn.vend_code as VEND_CODE, v.vend_name as VEND_NAME, invn.siz as SIZ, invn.attr as ATTR,
       items.item_pos as ITEM_POS, items.orig_price as ORIG_PRICE, items.price as PRICE,
       CASE i.invc_type WHEN 0 THEN items.qty WHEN 2 THEN -items.qty END as QTY,
       invnudf.UDF_1 as UDF_1, invnudf.UDF_2 as UDF_2, invnudf.UDF_3 as UDF_3, invnudf.UDF_4 as UDF_4, invnudf.UDF_5 as UDF_5, invnudf.UDF_6 as UDF_6, invnudf.UDF_7 as UDF_7, invnudf.UDF_8 as UDF_8, invnudf.UDF_9 as UDF_9, invnudf.UDF_10 as UDF_10, invnudf.UDF_11 as UDF_11, invnudf.UDF_12 as UDF_12, invnudf.UDF_13 as UDF_13, invnudf.UDF_14 as UDF_14
  FROM invoice_v i
  LEFT JOIN invc_item_v items ON items.invc_sid = i.invc_sid
  LEFT JOIN employee_v cashier ON cashier.empl_id = i.cashier_id
  LEFT JOIN employee_v associate ON associate.empl_id = i.clerk_id
  LEFT JOIN employee_v associate2 ON associate2.empl_id = i.clerk_id2
  LEFT JOIN employee_v associate3 ON associate3.empl_id = i.clerk_id3
  LEFT JOIN inventory_v invn ON invn.item_sid = items.item_sid
  LEFT JOIN dcs_v dcsv ON dcsv.dcs_code = invn.dcs_code
  LEFT JOIN vendor_v v ON v.vend_code = invn.vend_code
  LEFT JOIN invc_fee_v fee ON fee.invc_sid = i.invc_sid
  LEFT JOIN pos_tender_v tender ON tender.tender_type = i.tender_type AND tender.sbs_no = i.sbs_no
  LEFT JOIN invc_comment_v comment1 ON comment1.invc_sid = i.invc_sid AND comment1.comment_no = 1
  LEFT JOIN invc_comment_v comment2 ON comment2.invc_sid = i.invc_sid AND comment2.comment_no = 2
  LEFT JOIN invn_udf_v invnudf ON invnudf.sbs_no = i.SBS_NO AND invnudf.ITEM_SID = items.ITEM_SID
 WHERE i.sbs_no = 1
   AND i.created_date > CAST('1899-12-30 00:00:00' AS timestamp)
   AND i.invc_no IS NOT NULL
 and i.invc_type in (0,2)
