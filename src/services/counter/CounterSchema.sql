-- Tables of the counter service "CounterS.Class1".
--
-- CNTSY lives in the main database of the server profile (the alias's default
-- database, "DBE Setting"/"MainDBName"), because GetSysInfo is asked by company only.
-- CNTUC, CNTCL and CNTPR live in the company database that the caller names in the
-- context [CompanyID, DataBaseName]; in a one-company installation both are the same.
-- The service also reads INVMB (MB001 item code, MB004 base unit) of the company database.
--
-- Texts are compared after trailing blanks are removed (fixed-width CHAR columns on a
-- server pad them), otherwise exactly. Dates are texts YYYYMMDD.

-- System settings by company: SYS003 default supplier, SYS011 stock closing period
-- YYYYMM, SYS024 unit conversion mode of open purchase lines ("2": no conversion).
CREATE TABLE CNTSY (
    COMPANY   VARCHAR(20)  NOT NULL,
    NAME      VARCHAR(20)  NOT NULL,
    VALUE     VARCHAR(255) NOT NULL DEFAULT '',
    PRIMARY KEY (COMPANY, NAME)
);

-- Unit conversions per item: 1 FROM_UNIT = FACTOR TO_UNIT. The reverse direction
-- (1 TO_UNIT = 1/FACTOR FROM_UNIT) and chains over other units of the same item
-- (for instance order unit -> base unit -> price unit) need no rows of their own.
CREATE TABLE CNTUC (
    ITEM       VARCHAR(40) NOT NULL,
    FROM_UNIT  VARCHAR(8)  NOT NULL,
    TO_UNIT    VARCHAR(8)  NOT NULL,
    FACTOR     DOUBLE PRECISION NOT NULL CHECK (FACTOR > 0),
    PRIMARY KEY (ITEM, FROM_UNIT, TO_UNIT)
);

-- Working calendar per site: one row per date that the site lists, WORKING 'Y' or 'N'.
-- A date that the site does not list is a working day from Monday to Friday.
CREATE TABLE CNTCL (
    SITE       VARCHAR(20) NOT NULL,
    WORK_DATE  CHAR(8)     NOT NULL,
    WORKING    CHAR(1)     NOT NULL CHECK (WORKING IN ('Y', 'N')),
    PRIMARY KEY (SITE, WORK_DATE)
);

-- Purchase prices of a supplier for an item in a price unit. SUPPLIER is matched with
-- the item's main supplier (INVMB.MB032); for an item without one, with the supplier
-- code the caller passes (PURMA.MA021, or the default supplier SYS003). PRICE_KIND holds the
-- supplier's MA044 value that the price is for; an empty PRICE_KIND is the general
-- price used when no row of the supplier's own kind applies. VALID_TO empty or NULL:
-- open-ended. MIN_QTY is the quantity break (in UNIT) from which the price holds; when
-- validity periods of one break overlap, the row with the latest VALID_FROM holds.
CREATE TABLE CNTPR (
    SUPPLIER    VARCHAR(20) NOT NULL,
    ITEM        VARCHAR(40) NOT NULL,
    UNIT        VARCHAR(8)  NOT NULL,
    PRICE_KIND  VARCHAR(8)  NOT NULL DEFAULT '',
    VALID_FROM  CHAR(8)     NOT NULL,
    VALID_TO    CHAR(8),
    MIN_QTY     DOUBLE PRECISION NOT NULL DEFAULT 0,
    PRICE       DOUBLE PRECISION NOT NULL,
    PRIMARY KEY (SUPPLIER, ITEM, UNIT, PRICE_KIND, VALID_FROM, MIN_QTY)
);
