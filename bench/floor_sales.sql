-- The floor of the sales export: the same rows and columns as the export file, written by
-- the SQLite shell from one statement (plain casts in place of the Oracle functions).
SELECT CAST(i.invc_sid AS TEXT), CAST(i.cust_sid AS TEXT), i.store_no, i.workstation, CAST(i.invc_no AS TEXT),
       strftime('%Y-%m-%dT%H:%M:%f', i.post_date) || 'Z',
       associate.empl_name, associate.rpro_full_name, cashier.empl_name, cashier.rpro_full_name,
       invn.alu, invn.dcs_code, invn.description1, dcsv.dcs_name, invn.vend_code, invn.siz, invn.attr,
       items.orig_price, items.price, CASE i.invc_type WHEN 0 THEN items.qty WHEN 2 THEN -items.qty END,
       items.item_pos, a.address1, a.address2, a.address3, a.address4, a.address4, a.zip,
       fee.amt, comment1.comments, comment2.comments, tender.tender_name, dcsv.c_name
  FROM invoice_v i
  LEFT JOIN invc_item_v items ON items.invc_sid = i.invc_sid
  LEFT JOIN employee_v cashier ON cashier.empl_id = i.cashier_id
  LEFT JOIN employee_v associate ON associate.empl_id = i.clerk_id
  LEFT JOIN inventory_v invn ON invn.item_sid = items.item_sid
  LEFT JOIN dcs_v dcsv ON dcsv.dcs_code = invn.dcs_code
  LEFT JOIN invc_fee_v fee ON fee.invc_sid = i.invc_sid
  LEFT JOIN pos_tender_v tender ON tender.tender_type = i.tender_type AND tender.sbs_no = i.sbs_no
  LEFT JOIN invc_comment_v comment1 ON comment1.invc_sid = i.invc_sid AND comment1.comment_no = 1
  LEFT JOIN invc_comment_v comment2 ON comment2.invc_sid = i.invc_sid AND comment2.comment_no = 2
  LEFT JOIN cust_address_v a ON a.cust_sid = i.cust_sid AND a.addr_no = i.addr_no
 WHERE i.sbs_no = 1
   AND i.invc_no IS NOT NULL;
