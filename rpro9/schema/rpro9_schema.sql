-- The Retail Pro 9 views that Quayhost reads, as tables of the same names with the columns
-- the statements use, for the demo store and the tests. Runs unchanged on SQLite and
-- PostgreSQL. Types follow Oracle's: NUMERIC(p[,s]) for NUMBER, VARCHAR(n) for VARCHAR2 and
-- TIMESTAMP for DATE (an Oracle DATE carries the time of day; PostgreSQL's DATE would not).
-- SQLite keeps date-times as 'YYYY-MM-DD HH:MM:SS' text, which compares in time order.
-- Each statement ends with a semicolon at the end of a line; indexes come after the data.

DROP TABLE IF EXISTS subsidiary_v;
CREATE TABLE subsidiary_v (
  sbs_no NUMERIC(5) NOT NULL PRIMARY KEY,
  sbs_name VARCHAR(40),
  currency_id NUMERIC(10)
);

DROP TABLE IF EXISTS currency_v;
CREATE TABLE currency_v (
  currency_id NUMERIC(10) NOT NULL PRIMARY KEY,
  currency_name VARCHAR(30),
  currency_code VARCHAR(3)
);

DROP TABLE IF EXISTS country_v;
CREATE TABLE country_v (
  country_id NUMERIC(10) NOT NULL PRIMARY KEY,
  country_code VARCHAR(3),
  country_name VARCHAR(40)
);

DROP TABLE IF EXISTS store_v;
CREATE TABLE store_v (
  sbs_no NUMERIC(5) NOT NULL,
  store_no NUMERIC(5) NOT NULL,
  store_code VARCHAR(5),
  glob_store_code VARCHAR(20),
  store_name VARCHAR(40),
  address1 VARCHAR(40),
  address2 VARCHAR(40),
  address3 VARCHAR(40),
  address4 VARCHAR(40),
  address5 VARCHAR(40),
  address6 VARCHAR(40),
  zip VARCHAR(10),
  phone1 VARCHAR(30),
  phone2 VARCHAR(30),
  active NUMERIC(1),
  region_name VARCHAR(30),
  PRIMARY KEY (sbs_no, store_no)
);

DROP TABLE IF EXISTS employee_v;
CREATE TABLE employee_v (
  empl_id NUMERIC(10) NOT NULL PRIMARY KEY,
  empl_name VARCHAR(8),
  rpro_full_name VARCHAR(60),
  active NUMERIC(1)
);

DROP TABLE IF EXISTS emp_subsidiary_v;
CREATE TABLE emp_subsidiary_v (
  empl_id NUMERIC(10) NOT NULL,
  sbs_no NUMERIC(5) NOT NULL,
  PRIMARY KEY (empl_id, sbs_no)
);

DROP TABLE IF EXISTS pos_tender_v;
CREATE TABLE pos_tender_v (
  sbs_no NUMERIC(5) NOT NULL,
  tender_type NUMERIC(5) NOT NULL,
  tender_name VARCHAR(30),
  PRIMARY KEY (sbs_no, tender_type)
);

DROP TABLE IF EXISTS price_level_v;
CREATE TABLE price_level_v (
  sbs_no NUMERIC(5) NOT NULL,
  price_lvl NUMERIC(5) NOT NULL,
  price_lvl_name VARCHAR(30),
  active NUMERIC(1),
  PRIMARY KEY (sbs_no, price_lvl)
);

DROP TABLE IF EXISTS credit_card_v;
CREATE TABLE credit_card_v (
  sbs_no NUMERIC(5) NOT NULL,
  crd_type NUMERIC(5) NOT NULL,
  crd_name VARCHAR(30),
  proc_crd_name VARCHAR(30),
  active NUMERIC(1),
  PRIMARY KEY (sbs_no, crd_type)
);

DROP TABLE IF EXISTS tax_area_v;
CREATE TABLE tax_area_v (
  sbs_no NUMERIC(5) NOT NULL,
  tax_area_id NUMERIC(10) NOT NULL,
  tax_area_name VARCHAR(11),
  active NUMERIC(1),
  PRIMARY KEY (sbs_no, tax_area_id)
);

DROP TABLE IF EXISTS sbs_pref_val_v;
CREATE TABLE sbs_pref_val_v (
  sbs_no NUMERIC(5) NOT NULL,
  pref_id NUMERIC(10) NOT NULL,
  pref_value VARCHAR(255),
  PRIMARY KEY (sbs_no, pref_id)
);

DROP TABLE IF EXISTS udf_v;
CREATE TABLE udf_v (
  udf_id NUMERIC(10) NOT NULL PRIMARY KEY,
  sbs_no NUMERIC(5) NOT NULL,
  udf_type NUMERIC(3) NOT NULL,
  udf_no NUMERIC(3) NOT NULL,
  udf_name VARCHAR(30)
);

DROP TABLE IF EXISTS udf_val_v;
CREATE TABLE udf_val_v (
  udf_val_id NUMERIC(10) NOT NULL PRIMARY KEY,
  udf_id NUMERIC(10) NOT NULL,
  udf_value VARCHAR(50),
  active NUMERIC(1)
);

DROP TABLE IF EXISTS dcs_v;
CREATE TABLE dcs_v (
  dcs_code VARCHAR(9) NOT NULL PRIMARY KEY,
  dcs_name VARCHAR(60),
  d_name VARCHAR(30),
  c_name VARCHAR(30),
  s_name VARCHAR(30)
);

DROP TABLE IF EXISTS vendor_v;
CREATE TABLE vendor_v (
  vend_code VARCHAR(6) NOT NULL PRIMARY KEY,
  vend_name VARCHAR(25)
);

DROP TABLE IF EXISTS inventory_v;
CREATE TABLE inventory_v (
  item_sid NUMERIC(19) NOT NULL PRIMARY KEY,
  sbs_no NUMERIC(5) NOT NULL,
  item_no NUMERIC(10),
  alu VARCHAR(20),
  upc NUMERIC(18),
  dcs_code VARCHAR(9),
  description1 VARCHAR(30),
  description2 VARCHAR(30),
  description3 VARCHAR(30),
  description4 VARCHAR(30),
  vend_code VARCHAR(6),
  siz VARCHAR(8),
  attr VARCHAR(8),
  cost NUMERIC(16,4),
  active NUMERIC(1)
);

DROP TABLE IF EXISTS invn_udf_v;
CREATE TABLE invn_udf_v (
  sbs_no NUMERIC(5) NOT NULL,
  item_sid NUMERIC(19) NOT NULL,
  udf_1 VARCHAR(50),
  udf_2 VARCHAR(50),
  udf_3 VARCHAR(50),
  udf_4 VARCHAR(50),
  udf_5 VARCHAR(50),
  udf_6 VARCHAR(50),
  udf_7 VARCHAR(50),
  udf_8 VARCHAR(50),
  udf_9 VARCHAR(50),
  udf_10 VARCHAR(50),
  udf_11 VARCHAR(50),
  udf_12 VARCHAR(50),
  udf_13 VARCHAR(50),
  udf_14 VARCHAR(50),
  PRIMARY KEY (sbs_no, item_sid)
);

DROP TABLE IF EXISTS invn_sbs_price_v;
CREATE TABLE invn_sbs_price_v (
  sbs_no NUMERIC(5) NOT NULL,
  item_sid NUMERIC(19) NOT NULL,
  price_lvl NUMERIC(5) NOT NULL,
  price NUMERIC(16,4),
  PRIMARY KEY (sbs_no, item_sid, price_lvl)
);

DROP TABLE IF EXISTS customer_v;
CREATE TABLE customer_v (
  cust_sid NUMERIC(19) NOT NULL PRIMARY KEY,
  sbs_no NUMERIC(5) NOT NULL,
  region_id NUMERIC(10),
  sector_id NUMERIC(10),
  cust_id NUMERIC(19),
  store_no NUMERIC(5),
  home_sbs_no NUMERIC(5),
  home_store_no NUMERIC(5),
  status NUMERIC(3),
  first_name VARCHAR(30),
  last_name VARCHAR(30),
  info1 VARCHAR(40),
  info2 VARCHAR(40),
  price_lvl NUMERIC(5),
  credit_limit NUMERIC(16,4),
  credit_used NUMERIC(16,4),
  store_credit NUMERIC(16,4),
  accept_checks NUMERIC(1),
  detax NUMERIC(1),
  active NUMERIC(1),
  mark1 VARCHAR(4),
  mark2 VARCHAR(4),
  udf1_date TIMESTAMP,
  udf2_date TIMESTAMP,
  created_date TIMESTAMP,
  modified_date TIMESTAMP,
  notes VARCHAR(256),
  email_addr VARCHAR(60),
  household_code VARCHAR(20),
  marketing_flag NUMERIC(1),
  cust_type NUMERIC(3),
  fst_sale_date TIMESTAMP,
  lst_sale_date TIMESTAMP,
  lst_purch_date TIMESTAMP,
  lst_return_date TIMESTAMP,
  lst_sale_amt NUMERIC(16,4),
  disc_perc_upper_limit NUMERIC(16,4),
  title VARCHAR(15),
  company_name VARCHAR(70),
  tax_area_name VARCHAR(11)
);

DROP TABLE IF EXISTS cust_udf_v;
CREATE TABLE cust_udf_v (
  cust_sid NUMERIC(19) NOT NULL PRIMARY KEY,
  udf_1 VARCHAR(50),
  udf_2 VARCHAR(50),
  udf_3 VARCHAR(50),
  udf_4 VARCHAR(50),
  udf_5 VARCHAR(50),
  udf_6 VARCHAR(50),
  udf_7 VARCHAR(50),
  udf_8 VARCHAR(50),
  udf_9 VARCHAR(50),
  udf_10 VARCHAR(50),
  udf_11 VARCHAR(50),
  udf_12 VARCHAR(50),
  udf_13 VARCHAR(50),
  udf_14 VARCHAR(50),
  udf_15 VARCHAR(50),
  udf_16 VARCHAR(50),
  udf_17 VARCHAR(50),
  udf_18 VARCHAR(50),
  udf_19 VARCHAR(50),
  udf_20 VARCHAR(50)
);

DROP TABLE IF EXISTS cust_address_v;
CREATE TABLE cust_address_v (
  cust_sid NUMERIC(19) NOT NULL,
  addr_no NUMERIC(5) NOT NULL,
  address1 VARCHAR(40),
  address2 VARCHAR(40),
  address3 VARCHAR(40),
  address4 VARCHAR(40),
  address5 VARCHAR(40),
  address6 VARCHAR(40),
  zip VARCHAR(10),
  country_id NUMERIC(10),
  phone1 VARCHAR(30),
  phone1_type NUMERIC(3),
  phone2 VARCHAR(30),
  phone2_type NUMERIC(3),
  email_addr VARCHAR(60),
  begin_date TIMESTAMP,
  end_date TIMESTAMP,
  shipping NUMERIC(1),
  default_addr NUMERIC(1),
  active NUMERIC(1),
  created_date TIMESTAMP,
  modified_date TIMESTAMP,
  PRIMARY KEY (cust_sid, addr_no)
);

DROP TABLE IF EXISTS invoice_v;
CREATE TABLE invoice_v (
  invc_sid NUMERIC(19) NOT NULL PRIMARY KEY,
  sbs_no NUMERIC(5) NOT NULL,
  store_no NUMERIC(5),
  workstation NUMERIC(5),
  invc_no NUMERIC(10),
  invc_type NUMERIC(3),
  cust_sid NUMERIC(19),
  addr_no NUMERIC(5),
  shipto_cust_sid NUMERIC(19),
  shipto_addr_no NUMERIC(5),
  cashier_id NUMERIC(10),
  clerk_id NUMERIC(10),
  clerk_id2 NUMERIC(10),
  clerk_id3 NUMERIC(10),
  tender_type NUMERIC(5),
  created_date TIMESTAMP,
  post_date TIMESTAMP
);

DROP TABLE IF EXISTS invc_item_v;
CREATE TABLE invc_item_v (
  invc_sid NUMERIC(19) NOT NULL,
  item_pos NUMERIC(5) NOT NULL,
  item_sid NUMERIC(19),
  qty NUMERIC(16,4),
  orig_price NUMERIC(16,4),
  price NUMERIC(16,4),
  PRIMARY KEY (invc_sid, item_pos)
);

DROP TABLE IF EXISTS invc_fee_v;
CREATE TABLE invc_fee_v (
  invc_sid NUMERIC(19) NOT NULL PRIMARY KEY,
  fee_type NUMERIC(5),
  amt NUMERIC(16,4)
);

DROP TABLE IF EXISTS invc_comment_v;
CREATE TABLE invc_comment_v (
  invc_sid NUMERIC(19) NOT NULL,
  comment_no NUMERIC(3) NOT NULL,
  comments VARCHAR(255),
  PRIMARY KEY (invc_sid, comment_no)
);

CREATE INDEX invoice_v_created ON invoice_v (sbs_no, created_date);
CREATE INDEX customer_v_sbs ON customer_v (sbs_no);
CREATE INDEX customer_v_email ON customer_v (sbs_no, email_addr);
CREATE INDEX udf_v_type ON udf_v (sbs_no, udf_type, udf_no);
CREATE INDEX udf_val_v_udf ON udf_val_v (udf_id);
