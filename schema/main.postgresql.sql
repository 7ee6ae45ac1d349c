-- The main database of an Orvane installation on PostgreSQL, the schema that MainDBName
-- of OrvaneS.ini names: the tables the batch framework and the counter service read there.
-- "batchsvr init" makes the schema and its tables through the alias's data source (and the
-- demo, from this same file); by hand, as the owner of the installation's database:
--   CREATE SCHEMA orvane; SET search_path TO orvane; \i main.postgresql.sql
-- Names are unquoted, so PostgreSQL folds them to lower case, as the connection does.
--
-- main.sqlite.sql holds the same tables for the embedded database; a table added here goes there
-- too (the tests compare the two). One statement ends with ";" at the end of a line. A
-- column whose line ends in a comment beginning with YYYYMMDD holds a date text, one
-- beginning with YYYYMM a period text: "batchsvr load" refuses other values there.

-- The framework's messages, by type and code (the run reads MSG followed by the message
-- language CHT). "batchsvr init" writes the framework's own messages.
CREATE TABLE MSGCHT (
  TYPE VARCHAR(2) NOT NULL,
  ID VARCHAR(10) NOT NULL,
  MSG VARCHAR(255) NOT NULL,
  PRIMARY KEY (TYPE, ID));

-- Case-specific auditors: MC005 case code, MC003 program identifier, MC004 the new case code.
CREATE TABLE NXRMC (
  MC003 VARCHAR(80) NOT NULL DEFAULT '',
  MC004 VARCHAR(20) NOT NULL DEFAULT '',
  MC005 VARCHAR(20) NOT NULL);

-- The counter service's settings by company ("CounterS.Class1" answers GetSysInfo with
-- them): SYS003 default supplier, SYS011 stock closing period YYYYMM, SYS024 unit
-- conversion of open purchase lines ("2": none). Texts are compared without trailing blanks.
CREATE TABLE CNTSY (
  COMPANY VARCHAR(20) NOT NULL,
  NAME VARCHAR(20) NOT NULL,
  VALUE VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (COMPANY, NAME));
