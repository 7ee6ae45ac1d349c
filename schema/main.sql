-- The main database of an Orvane installation: the tables the batch framework and the
-- counter service read there (its messages, case auditors and the counter's settings).
--
-- schema/main.sql of the source tree is the source of main.sqlite.sql and
-- main.postgresql.sql, which an installation ships in share/orvane/schema/ and its
-- programs carry built in: "batchsvr init" and the demo make the main database from them.
-- A table added there is added on both engines, and "batchsvr init --add-missing" adds it
-- to the databases that lack it. One statement ends with ";" at the end of a line; only
-- CREATE TABLE and CREATE INDEX are read. A column whose line ends in a comment beginning
-- with YYYYMMDD holds a date text, one beginning with YYYYMM a period text: "batchsvr
-- load" refuses other values there.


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
