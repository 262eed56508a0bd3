-- The floor of the customer export: the same rows and columns as the export file, written
-- by the SQLite shell from one statement, with address number 1 joined in.
SELECT CAST(c.cust_sid AS TEXT), c.cust_id, c.last_name, '', c.first_name, '',
       a.address1, a.address2, a.address3, a.address4, a.address4, a.zip, c.email_addr, a.phone1, a.phone2,
       strftime('%Y-%m-%dT%H:%M:%f', c.udf1_date) || 'Z', strftime('%Y-%m-%dT%H:%M:%f', c.udf2_date) || 'Z',
       u.udf_5, u.udf_6, u.udf_9, u.udf_10
  FROM customer_v c
  LEFT JOIN cust_udf_v u ON u.cust_sid = c.cust_sid
  LEFT JOIN cust_address_v a ON a.cust_sid = c.cust_sid AND a.addr_no = 1
 WHERE c.sbs_no = 1
   AND c.active = 1;
