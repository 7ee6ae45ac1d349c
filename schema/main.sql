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

-- The batch server's queue: one row per requested run. "batchsvr submit" adds a row (and
-- the HTTP interface of "batchsvr serve"), "batchsvr serve" takes waiting rows and runs
-- each in a process of its own as "batchsvr run" does, "batchsvr queue" lists them and
-- "batchsvr cancel" cancels one. Times are milliseconds since 1970 (UTC) by the clock of
-- the program that wrote them; a heartbeat is only ever watched for a change.
CREATE TABLE BATCH_QUEUE (
  RUN_NO BIGINT NOT NULL PRIMARY KEY,
  -- The run: its batch and the values of "batchsvr run" (-q, -c, -u, -d, -l).
  BATCH_ID VARCHAR(20) NOT NULL,
  QUEUE_ID VARCHAR(100) NOT NULL,
  COMPANY_ID VARCHAR(20) NOT NULL,
  USER_ID VARCHAR(20) NOT NULL,
  DATABASE_NAME VARCHAR(100) NOT NULL,
  LOG_NAME VARCHAR(100) NOT NULL DEFAULT '',
  -- The conditions as a JSON array of texts "N=VALUE", as -k takes them; --condition-count
  -- (empty: as the batch publishes), --no-log ('Y') and --tail.
  CONDITIONS TEXT NOT NULL DEFAULT '[]',
  CONDITION_COUNT VARCHAR(4) NOT NULL DEFAULT '',
  NO_LOG CHAR(1) NOT NULL DEFAULT 'N',
  TAIL TEXT NOT NULL DEFAULT '',
  -- Who asked (user@host, or the HTTP peer) and when; not before that time.
  REQUESTED_BY VARCHAR(255) NOT NULL DEFAULT '',
  REQUESTED_AT BIGINT NOT NULL,
  NOT_BEFORE BIGINT NOT NULL DEFAULT 0,
  -- waiting, running, done, failed, cancelled or interrupted (run again up to the retry
  -- limit); ATTEMPTS counts the times it was taken.
  STATE VARCHAR(12) NOT NULL DEFAULT 'waiting' CHECK (STATE IN ('waiting', 'running', 'done', 'failed', 'cancelled', 'interrupted')),
  ATTEMPTS INTEGER NOT NULL DEFAULT 0,
  CANCEL_REQUESTED CHAR(1) NOT NULL DEFAULT 'N',
  -- The server that runs it: host, process, PID namespace (os::ProcessSpace), the token of
  -- its take, which every write of that server names, and its heartbeat.
  HOST_NAME VARCHAR(255) NOT NULL DEFAULT '',
  SERVER_PROCESS BIGINT NOT NULL DEFAULT 0,
  SERVER_SPACE VARCHAR(100) NOT NULL DEFAULT '',
  TOKEN VARCHAR(40) NOT NULL DEFAULT '',
  HEARTBEAT BIGINT NOT NULL DEFAULT 0,
  -- The run's own process, its start and end, exit status (as batchsvr run's), the two
  -- result texts, its counts, and the paths of its run log and its report.
  RUN_PROCESS BIGINT NOT NULL DEFAULT 0,
  STARTED_AT BIGINT NOT NULL DEFAULT 0,
  ENDED_AT BIGINT NOT NULL DEFAULT 0,
  EXIT_STATUS INTEGER,
  RESULT_CODE TEXT,
  RESULT_MESSAGE TEXT,
  COMMITS BIGINT,
  ROLLBACKS BIGINT,
  RUN_LOG TEXT NOT NULL DEFAULT '',
  REPORT TEXT NOT NULL DEFAULT '',
  -- What the server says of the row: why it failed, was interrupted or cancelled.
  NOTE TEXT NOT NULL DEFAULT '');
-- The servers look for rows by state, in the order they were asked for.
CREATE INDEX BATCH_QUEUE_STATE ON BATCH_QUEUE (STATE, RUN_NO);
