#include "server/schema.h"

namespace avto {

namespace {

constexpr std::string_view schema_text =
    R"(-- The register of vehicle technical passports, shared by several operators.
-- Texts are UTF-8; the integers are those of the program, -32768 to 32767.

-- The one row says which version of these tables the database holds.
CREATE TABLE avto_schema (
  one boolean PRIMARY KEY DEFAULT true CHECK (one),
  version integer NOT NULL
);
INSERT INTO avto_schema (version) VALUES (1);

-- One row per record. place is the record's place in the register's order;
-- version is the seq of the change that wrote the row.
CREATE TABLE avto_records (
  key bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  number smallint NOT NULL,
  make text NOT NULL,
  year smallint NOT NULL,
  engine_no smallint NOT NULL,
  chassis_no smallint NOT NULL,
  plate text NOT NULL,
  surname text NOT NULL,
  first_name text NOT NULL,
  patronymic text NOT NULL,
  district text NOT NULL,
  place bigint NOT NULL UNIQUE,
  version bigint NOT NULL
);
CREATE INDEX avto_records_number ON avto_records (number);

-- Every change, in the order committed: added and removed name a record's
-- key, replaced replaced every record. request is the id a copy gave the
-- change, so that a change sent again is not made twice.
CREATE SEQUENCE avto_change_seq;
CREATE TABLE avto_changes (
  seq bigint PRIMARY KEY,
  kind text NOT NULL CHECK (kind IN ('added', 'removed', 'replaced')),
  key bigint,
  request text UNIQUE
);
)";

}  // namespace

std::string_view schema_sql() {
  return schema_text;
}

}  // namespace avto
