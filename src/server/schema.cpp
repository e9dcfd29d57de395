/*
 * Builds two SQL scripts as text: one makes the register's tables in a database that has none, the
 * other turns version 1's tables into the same. Both are put together from shared pieces, whose
 * lists of fields come from field_table and so keep one order. Once run, the SQL works by itself:
 * avto_enter, avto_correct and avto_remove write avto_records, triggers stamp the row and note the
 * change in avto_changes, and avto_feed returns the result with what a copy has not read. The
 * order of the pieces matters, since later ones name earlier ones.
 */
#include "server/schema.h"

#include <string>
#include <utility>

#include "files/text_line.h"
#include "records/record_fields.h"
#include "system/cp866.h"

namespace avto {

namespace {

// The ten fields as a list, each written by `each`, in field order.
template <typename Each>
std::string each_field(std::string_view separator, Each each) {
  std::string list;
  for (const FieldDescription& f : field_table) {
    if (!list.empty()) list += separator;
    list += each(f);
  }
  return list;
}

// Integer fields are passed over, and the separator depends on whether the list holds anything
// yet, so an integer field at the front leaves no stray separator. A text field x between
// avto_in_cp866( and ) gives avto_in_cp866(x).
std::string each_text(std::string_view separator, std::string_view before, std::string_view after) {
  std::string list;
  for (const FieldDescription& f : field_table) {
    if (f.integer) continue;
    if (!list.empty()) list += separator;
    list += std::string(before) + std::string(f.name) + std::string(after);
  }
  return list;
}

// These names are passed by position to avto_line_length() and head the INSERT in avto_enter, so
// their order must be that of field_params() and of the values in change_functions().
std::string columns() {
  return each_field(", ", [](const FieldDescription& f) { return std::string(f.name); });
}

// What a register's text may hold: bytes 1-127 as themselves, and the
// letters and signs of code page 866's 128-255, as a regular expression's
// class of the characters a text must not hold.
std::string foreign_characters() {
  std::string high;
  for (int byte = 0x80; byte < 0x100; ++byte)
    high += cp866_to_utf8(std::string(1, static_cast<char>(byte)));
  // The escapes are undone in steps: the C++ literal leaves \\x01, the E string turns that into
  // \x01, and the regular expression reads it as character 1. The caret makes the class match what
  // is outside the list, so avto_in_cp866, which asks that nothing match, is true for an empty
  // text.
  return "E'[^\\\\x01-\\\\x7f" + high + "]'";
}

// The rules every row of the records must keep, one constraint each, as
// `lead` CONSTRAINT name CHECK (...) `tail`, one per line.
std::string record_rules(std::string_view lead, std::string_view tail) {
  const std::string all = columns();
  // A CHECK whose result is NULL passes, so the second and third rules alone would let a NULL
  // through; num_nulls stops it. make_upgrade() names these constraints again to validate them, so
  // a rule added or renamed here must be changed there too.
  const std::pair<std::string_view, std::string> rules[] = {
      {"avto_no_nulls", "num_nulls(" + all + ") = 0"},
      {"avto_texts_in_cp866", each_text(" AND ", "avto_in_cp866(", ")")},
      {"avto_line_fits_file",
       "avto_line_length(" + all + ") <= " + std::to_string(max_text_line_length)},
  };
  std::string text;
  for (const auto& [name, check] : rules) {
    if (!text.empty()) text += ",\n";
    // records_table() passes only an indent, for the inside of CREATE TABLE; make_upgrade() passes
    // ADD and NOT VALID, for ALTER TABLE.
    text += std::string(lead) + "CONSTRAINT " + std::string(name) + " CHECK (" + check + ")" +
            std::string(tail);
  }
  return text;
}

// The p_ prefix keeps a parameter apart from the column of the same name: in a PL/pgSQL UPDATE,
// number = number would be ambiguous, number = p_number is not.
std::string field_params() {
  return each_field(", ", [](const FieldDescription& f) {
    return "p_" + std::string(f.name) + (f.integer ? " smallint" : " text");
  });
}

// The functions the rules on a record's fields use.
std::string rule_functions() {
  return R"(
-- Whether a text holds only what code page 866 has.
CREATE FUNCTION avto_in_cp866(t text) RETURNS boolean LANGUAGE sql IMMUTABLE PARALLEL SAFE
  AS $$ SELECT t !~ )" +
         foreign_characters() + R"( $$;

-- The length of the record's line in the database file: avto(...) with
-- the integers in decimal and the texts quoted, with \n, \" and \\.
CREATE FUNCTION avto_line_length()" +
         field_params() + R"() RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT 27 + )" +
         each_field(" + ",
                    [](const FieldDescription& f) {
                      // An integer counts as its decimal text, so -15 counts 3. A text counts each
                      // character once, and each newline, quote or backslash once more:
                      // translate() deletes those three, so for a"b twice 3 less 2 is 4.
                      const std::string p = "p_" + std::string(f.name);
                      if (f.integer) return "length(" + p + "::text)";
                      return "2 * length(" + p + ") - length(translate(" + p +
                             R"sql(, E'\n"\\', '')))sql";
                    }) +
         R"( $$;
)";
}

// The functions the triggers and the changes use.
std::string change_functions() {
  // avto_enter, avto_correct and avto_remove go the same way. A request already in avto_changes is
  // answered as made before, and nothing is written. Otherwise the request is put in avto.request,
  // for this transaction only, ahead of the write, because the triggers copy it from there into
  // the feed row; an empty one becomes NULL, which the UNIQUE column takes any number of times.
  // avto_feed runs last, as a statement of its own, so that it sees the change just made. A
  // correction or removal must match both key and version: a row written since matches nothing and
  // gives conflict.
  const std::string params = field_params();
  // An entry's values: its number is the one it gets.
  const std::string values = each_field(", ", [](const FieldDescription& f) {
    // n is the variable of avto_enter that holds what avto_free_number returned. With p_number
    // here, the number the form showed would be stored even when another record holds it by now.
    return f.field == RecordField::number ? std::string("n") : "p_" + std::string(f.name);
  });
  // `after` is the row as jsonb, and ->> takes each field out as text, which is why avto_answer
  // declares the fields as text. A removed or replaced change has no `after`, so its fields,
  // version and place come back NULL.
  const std::string after_fields = each_field(
      ", ", [](const FieldDescription& f) { return "c.after->>'" + std::string(f.name) + "'"; });
  // A correction or removal sent again is made once; the triggers note
  // the request with the change.
  constexpr std::string_view made_once = R"(  IF (avto_made_before(p_request)).seq IS NOT NULL THEN
    RETURN QUERY SELECT * FROM avto_feed(since, 'before', NULL,
                                         ((avto_made_before(p_request)).after->>'key')::bigint,
                                         ((avto_made_before(p_request)).after->>'version')::bigint);
    RETURN;
  END IF;
  PERFORM set_config('avto.request', coalesce(p_request, ''), true);
)";
  // Every field is written, changed or not, so a correction needs the complete record.
  const std::string setting = each_field(", ", [](const FieldDescription& f) {
    return std::string(f.name) + " = p_" + std::string(f.name);
  });
  // In avto_position, snapshot 100:103:100 and own transaction 104 give 100:105:100,103: 100 and
  // 103 count as running and are read later, 104 counts as read. In avto_feed, a NULL `since`
  // selects no changes, so only the first row comes; the limit of 50001 is one over 50000, so that
  // a reader can tell there are more. In avto_free_number, when 12 is taken and the largest is 40,
  // 41 is tried, then 42 if another entry holds 41; with 32767 as the largest the first loop has
  // no turns and the free numbers follow.
  return R"(
-- A row's order and version are the server's: a row written, added or
-- changed, goes at the end, as a correction does, and is a new version.
CREATE FUNCTION avto_stamp() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
BEGIN
  NEW.version := nextval('avto_change_seq');
  NEW.place := nextval('avto_place_seq');
  RETURN NEW;
END $$;

-- The change feed and history, written for every writer, whoever it is,
-- with the rights of the tables' owner; a program's request id, when it
-- gave one, keeps a change sent twice from being made twice.
CREATE FUNCTION avto_note_added() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
BEGIN
  INSERT INTO avto_changes (kind, key, request, after)
    SELECT 'added', n.key, nullif(current_setting('avto.request', true), ''), to_jsonb(n)
    FROM new_rows n ORDER BY n.place;
  DELETE FROM avto_free_numbers f USING new_rows n WHERE f.number = n.number;
  RETURN NULL;
END $$;

CREATE FUNCTION avto_note_changed() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
BEGIN
  INSERT INTO avto_changes (kind, key, request, before, after)
    SELECT 'changed', n.key, nullif(current_setting('avto.request', true), ''), to_jsonb(o),
           to_jsonb(n)
    FROM new_rows n JOIN old_rows o ON o.key = n.key ORDER BY n.place;
  DELETE FROM avto_free_numbers f USING new_rows n WHERE f.number = n.number;
  INSERT INTO avto_free_numbers (number) SELECT DISTINCT o.number FROM old_rows o
    WHERE o.number >= 1 AND NOT EXISTS (SELECT 1 FROM avto_records r WHERE r.number = o.number)
    ON CONFLICT DO NOTHING;
  RETURN NULL;
END $$;

CREATE FUNCTION avto_note_removed() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
BEGIN
  INSERT INTO avto_changes (kind, key, request, before)
    SELECT 'removed', o.key, nullif(current_setting('avto.request', true), ''), to_jsonb(o)
    FROM old_rows o ORDER BY o.place;
  INSERT INTO avto_free_numbers (number) SELECT DISTINCT o.number FROM old_rows o
    WHERE o.number >= 1 AND NOT EXISTS (SELECT 1 FROM avto_records r WHERE r.number = o.number)
    ON CONFLICT DO NOTHING;
  RETURN NULL;
END $$;

-- Every row at once (TRUNCATE): every copy loads the register again.
CREATE FUNCTION avto_note_emptied() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
BEGIN
  INSERT INTO avto_changes (kind) VALUES ('replaced');
  INSERT INTO avto_free_numbers SELECT n FROM generate_series(1, 32767) n ON CONFLICT DO NOTHING;
  RETURN NULL;
END $$;

-- A number the free list still holds though a record took it meanwhile.
CREATE FUNCTION avto_forget_free(n smallint) RETURNS void LANGUAGE sql SECURITY DEFINER AS $$
  DELETE FROM avto_free_numbers WHERE number = n
    AND EXISTS (SELECT 1 FROM avto_records WHERE number = n) $$;

-- A feed position is a snapshot: what it shows committed has been read,
-- what it shows running is read at the next refresh however late it
-- commits. The caller's own transaction counts as read.
CREATE FUNCTION avto_position(s pg_snapshot, own xid8) RETURNS text
  LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  me bigint := own::text::bigint;
  top bigint := pg_snapshot_xmax(s)::text::bigint;
  running bigint[];
BEGIN
  IF me IS NULL OR me < top THEN RETURN s::text; END IF;
  SELECT array_agg(x ORDER BY x) INTO running FROM (
    SELECT pg_snapshot_xip(s)::text::bigint AS x
    UNION ALL SELECT generate_series(top, me - 1)) r;
  RETURN coalesce(running[1], me + 1) || ':' || (me + 1) || ':' ||
         coalesce(array_to_string(running, ','), '');
END $$;

-- What a copy reads: the first row its new position and its change's
-- result, then the feed since `since`, in the order of the changes, each
-- row with its record's place; more than 50000 changes tell it to load the
-- register again instead.
CREATE TYPE avto_answer AS (
  position text, result text, got smallint,
  seq bigint, kind text, key bigint, version bigint, place bigint,
  )" + each_field(", ", [](const FieldDescription& f) { return std::string(f.name) + " text"; }) +
         R"(
);

CREATE FUNCTION avto_feed(since text, result text = NULL, got smallint = NULL,
                          made_key bigint = NULL, made_version bigint = NULL)
  -- A few rows, found through the writers' transaction ids, never by a walk
  -- of the whole feed in its order; not worth compiling, whatever a feed
  -- without statistics makes the planner expect.
  RETURNS SETOF avto_answer LANGUAGE sql STABLE SET jit = off AS $$
  WITH fresh AS MATERIALIZED (
    SELECT * FROM avto_changes
    WHERE xid >= pg_snapshot_xmin(since::pg_snapshot)
      AND NOT pg_visible_in_snapshot(xid, since::pg_snapshot))
  SELECT * FROM (
    SELECT avto_position(pg_current_snapshot(), pg_current_xact_id_if_assigned()), result, got,
           NULL::bigint, NULL, made_key, made_version, NULL::bigint, )" +
         each_field(", ", [](const FieldDescription&) { return std::string("NULL"); }) + R"(
    UNION ALL
    (SELECT NULL, NULL, NULL, c.seq, c.kind, c.key, (c.after->>'version')::bigint,
            (c.after->>'place')::bigint, )" +
         after_fields + R"(
     FROM fresh c ORDER BY c.seq LIMIT 50001)) a (position, result, got, seq)
  ORDER BY a.seq NULLS FIRST
$$;

-- The number an entry gets: the one its form showed, unless a record holds
-- it; else one more than the largest; at 32767 the smallest free positive
-- number; 1 when every number is taken. A number is held for the entry's
-- transaction, so that entries at once never take the same one, and none
-- waits for another.
CREATE FUNCTION avto_free_number(expected smallint) RETURNS smallint LANGUAGE plpgsql AS $$
DECLARE
  largest smallint;
  n integer;
BEGIN
  IF avto_take_number(expected) THEN RETURN expected; END IF;
  SELECT max(number) INTO largest FROM avto_records;
  FOR n IN coalesce(largest, 0) + 1 .. 32767 LOOP
    IF avto_take_number(n::smallint) THEN RETURN n; END IF;
  END LOOP;
  FOR n IN SELECT number FROM avto_free_numbers ORDER BY number LOOP
    IF avto_take_number(n::smallint) THEN RETURN n; END IF;
    PERFORM avto_forget_free(n::smallint);
  END LOOP;
  RETURN 1;
END $$;

-- Whether no record holds the number, looked at once no other entry holds
-- it: a new statement, so that it sees what such an entry committed.
CREATE FUNCTION avto_take_number(n smallint) RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
  IF NOT pg_try_advisory_xact_lock(1635148911, n) THEN RETURN false; END IF;
  RETURN NOT EXISTS (SELECT 1 FROM avto_records WHERE number = n);
END $$;

-- The request's change, when it was made before: its feed row.
CREATE FUNCTION avto_made_before(p_request text) RETURNS avto_changes LANGUAGE sql STABLE AS $$
  SELECT * FROM avto_changes WHERE request = p_request $$;

-- A program's changes, each one statement: the change, its result, and the
-- feed since the copy's position. A record another client holds locked (an
-- open transaction) refuses the change within the lock timeout, which an
-- administrator may set otherwise (ALTER FUNCTION ... SET lock_timeout).
CREATE FUNCTION avto_enter(p_request text, since text, )" +
         params + R"()
  RETURNS SETOF avto_answer LANGUAGE plpgsql SET lock_timeout = '5s' AS $$
DECLARE
  made avto_changes := avto_made_before(p_request);
  n smallint;
  k bigint;
  v bigint;
BEGIN
  IF made.seq IS NOT NULL THEN
    RETURN QUERY SELECT * FROM avto_feed(since, 'before', (made.after->>'number')::smallint,
                                         (made.after->>'key')::bigint,
                                         (made.after->>'version')::bigint);
    RETURN;
  END IF;
  PERFORM set_config('avto.request', coalesce(p_request, ''), true);
  n := avto_free_number(p_number);
  INSERT INTO avto_records ()" +
         columns() + ") VALUES (" + values + R"() RETURNING key, version INTO k, v;
  RETURN QUERY SELECT * FROM avto_feed(since, 'made', n, k, v);
END $$;

CREATE FUNCTION avto_correct(p_request text, since text, p_key bigint, p_version bigint, )" +
         params + R"()
  RETURNS SETOF avto_answer LANGUAGE plpgsql SET lock_timeout = '5s' AS $$
DECLARE
  v bigint;
BEGIN
)" + std::string(made_once) +
         R"(  UPDATE avto_records SET )" + setting +
         R"( WHERE key = p_key AND version = p_version RETURNING version INTO v;
  IF v IS NULL THEN
    RETURN QUERY SELECT * FROM avto_feed(since, 'conflict');
  ELSE
    RETURN QUERY SELECT * FROM avto_feed(since, 'made', p_number, p_key, v);
  END IF;
END $$;

CREATE FUNCTION avto_remove(p_request text, since text, p_key bigint, p_version bigint)
  RETURNS SETOF avto_answer LANGUAGE plpgsql SET lock_timeout = '5s' AS $$
BEGIN
)" + std::string(made_once) +
         R"(  DELETE FROM avto_records WHERE key = p_key AND version = p_version;
  RETURN QUERY SELECT * FROM avto_feed(since, CASE WHEN FOUND THEN 'made' ELSE 'conflict' END);
END $$;
)";
}

// The triggers, and the owner's search path for the functions that run
// with the owner's rights, so that no role's own tables stand in for these.
std::string triggers() {
  // avto_stamp runs before the write and for each row, as it must change NEW. Version and the
  // feed's seq come from one sequence, so an entry stamped 41 may be noted as 42. The other
  // triggers run once per statement. The list in the DO block holds the functions that run with
  // the owner's rights; a new one needs its place there. pg_temp is named last because PostgreSQL
  // otherwise searches it first, and a caller's temporary table would then hide a register table.
  return R"(
CREATE TRIGGER avto_stamp BEFORE INSERT OR UPDATE ON avto_records
  FOR EACH ROW EXECUTE FUNCTION avto_stamp();
CREATE TRIGGER avto_added AFTER INSERT ON avto_records REFERENCING NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION avto_note_added();
CREATE TRIGGER avto_changed AFTER UPDATE ON avto_records
  REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION avto_note_changed();
CREATE TRIGGER avto_removed AFTER DELETE ON avto_records REFERENCING OLD TABLE AS old_rows
  FOR EACH STATEMENT EXECUTE FUNCTION avto_note_removed();
CREATE TRIGGER avto_emptied AFTER TRUNCATE ON avto_records
  FOR EACH STATEMENT EXECUTE FUNCTION avto_note_emptied();
DO $$
DECLARE f text;
BEGIN
  FOREACH f IN ARRAY ARRAY['avto_stamp()', 'avto_note_added()', 'avto_note_changed()',
                           'avto_note_removed()', 'avto_note_emptied()',
                           'avto_forget_free(smallint)'] LOOP
    EXECUTE format('ALTER FUNCTION %s SET search_path = %I, pg_temp', f, current_schema());
  END LOOP;
END $$;
-- Only the owner writes the feed, the history and the free numbers.
REVOKE ALL ON avto_changes, avto_free_numbers, avto_change_seq, avto_place_seq FROM PUBLIC;
)";
}

// The feed and history table, the free numbers, and their indexes.
constexpr std::string_view feed_text = R"(
-- Every change of a record, by whoever made it: added and removed name the
-- record's key and hold the record after or before; changed holds both. xid
-- is the writer's transaction, when, role, address and program who wrote it.
CREATE TABLE avto_changes (
  seq bigint PRIMARY KEY DEFAULT nextval('avto_change_seq'),
  kind text NOT NULL CHECK (kind IN ('added', 'changed', 'removed', 'replaced')),
  key bigint,
  request text UNIQUE,
  xid xid8 NOT NULL DEFAULT pg_current_xact_id(),
  at timestamptz NOT NULL DEFAULT now(),
  role text NOT NULL DEFAULT session_user,
  address inet DEFAULT inet_client_addr(),
  program text DEFAULT current_setting('application_name'),
  before jsonb,
  after jsonb
);
)";

// avto_records must exist, and avto_changes have its xid column, before this runs. The index
// serves avto_feed, whose comparison with the snapshot's xmin leaves only recent transactions to
// test one by one. On a new database all 32767 numbers are free; on an upgraded one with records
// 1, 2 and 5, the list starts 3, 4, 6.
constexpr std::string_view feed_indexes = R"(
CREATE INDEX avto_changes_xid ON avto_changes (xid);

-- The numbers 1-32767 that no record holds (and a few that one took
-- meanwhile), so that a free number is found without reading the register.
CREATE TABLE avto_free_numbers (number smallint PRIMARY KEY);
INSERT INTO avto_free_numbers SELECT n FROM generate_series(1, 32767) n
  WHERE NOT EXISTS (SELECT 1 FROM avto_records WHERE number = n);
)";

// GENERATED ALWAYS refuses a key given in an ordinary INSERT. Places come from a sequence, so gaps
// between them are normal. The index on number serves max(number) in avto_free_number and the
// lookup in avto_take_number, which would otherwise read the table for each entry.
std::string records_table() {
  return R"(
-- One row per record. place is the record's place in the register's order,
-- version that of its last write; the server sets both, and the key.
CREATE TABLE avto_records (
  key bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  )" +
         each_field(",\n  ",
                    [](const FieldDescription& f) {
                      return std::string(f.name) +
                             (f.integer ? " smallint NOT NULL" : " text NOT NULL");
                    }) +
         R"(,
  place bigint NOT NULL UNIQUE,
  version bigint NOT NULL,
)" + record_rules("  ", "") +
         R"(
);
CREATE INDEX avto_records_number ON avto_records (number);
)";
}

// The sequences precede the feed, whose default names one; the rule functions precede the records
// table, whose checks call them; the records precede feed_indexes, which reads them. SQL functions
// are checked against the tables when created, so change_functions() follows both tables, while
// PL/pgSQL bodies look names up when run, so avto_free_number may call avto_take_number, made
// after it.
std::string make_schema() {
  // avto_schema cannot hold a second row: CHECK (one) allows only true, and the primary key allows
  // true once.
  return R"(-- The register of vehicle technical passports, shared by several operators.
-- Texts are UTF-8, and hold only what code page 866 has; the integers are
-- those of the program, -32768 to 32767.

-- The one row says which version of these tables the database holds, and
-- which register they are, however a client names the server.
CREATE TABLE avto_schema (
  one boolean PRIMARY KEY DEFAULT true CHECK (one),
  version integer NOT NULL,
  register_id uuid NOT NULL DEFAULT gen_random_uuid()
);
INSERT INTO avto_schema (version) VALUES ()" +
         std::to_string(schema_version) + R"();

CREATE SEQUENCE avto_change_seq;
CREATE SEQUENCE avto_place_seq;
)" + rule_functions() +
         records_table() + std::string(feed_text) + std::string(feed_indexes) + change_functions() +
         triggers();
}

// Version 1's tables as version 2's, every row kept. The rules hold for
// every row written from now on; the rows before are checked against them
// too, and where one breaks a rule, the rule is kept for new rows only and
// the program shows the rest. The roles that wrote version 1's change log
// no longer may, and those that added and removed records now also correct
// them in place.
std::string make_upgrade() {
  // avto_change_seq is not created here, so it must exist already. avto_place_seq goes on after
  // the last place: with 250 as the largest, the next is 251. The feed's new columns get their
  // defaults in a second ALTER, so that old changes keep a NULL time and role instead of the
  // upgrade's own, and xid 0, which no position counts as unread. UPDATE goes to roles with both
  // INSERT and DELETE, since avto_correct needs it. Each rule is validated in a block of its own,
  // so one that fails does not stop the rest.
  return R"(
ALTER TABLE avto_schema ADD register_id uuid NOT NULL DEFAULT gen_random_uuid();
CREATE SEQUENCE avto_place_seq;
SELECT setval('avto_place_seq', coalesce((SELECT max(place) FROM avto_records), 0) + 1, false);
)" + rule_functions() +
         "ALTER TABLE avto_records\n" + record_rules("  ADD ", " NOT VALID") + R"(;
ALTER TABLE avto_changes DROP CONSTRAINT avto_changes_kind_check,
  ADD CONSTRAINT avto_changes_kind_check
    CHECK (kind IN ('added', 'changed', 'removed', 'replaced')),
  ALTER seq SET DEFAULT nextval('avto_change_seq'),
  ADD xid xid8 NOT NULL DEFAULT '0',
  ADD at timestamptz, ADD role text, ADD address inet, ADD program text,
  ADD before jsonb, ADD after jsonb;
ALTER TABLE avto_changes ALTER xid SET DEFAULT pg_current_xact_id(), ALTER at SET DEFAULT now(),
  ALTER role SET DEFAULT session_user, ALTER address SET DEFAULT inet_client_addr(),
  ALTER program SET DEFAULT current_setting('application_name');
)" + std::string(feed_indexes) +
         change_functions() + R"(
DO $$
DECLARE
  r record;
  owner name := (SELECT tableowner FROM pg_tables
                 WHERE schemaname = current_schema() AND tablename = 'avto_records');
BEGIN
  FOR r IN SELECT DISTINCT grantee FROM information_schema.role_table_grants
           WHERE table_schema = current_schema() AND table_name = 'avto_changes'
             AND privilege_type IN ('INSERT', 'UPDATE', 'DELETE', 'TRUNCATE')
             AND grantee <> owner LOOP
    EXECUTE 'REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON avto_changes FROM ' ||
            CASE WHEN r.grantee = 'PUBLIC' THEN 'PUBLIC' ELSE quote_ident(r.grantee) END;
  END LOOP;
  FOR r IN SELECT grantee FROM information_schema.role_table_grants
           WHERE table_schema = current_schema() AND table_name = 'avto_records'
             AND privilege_type IN ('INSERT', 'DELETE') AND grantee <> owner
           GROUP BY grantee HAVING count(DISTINCT privilege_type) = 2 LOOP
    EXECUTE 'GRANT UPDATE ON avto_records TO ' ||
            CASE WHEN r.grantee = 'PUBLIC' THEN 'PUBLIC' ELSE quote_ident(r.grantee) END;
  END LOOP;
END $$;
)" + triggers() +
         R"(
DO $$
DECLARE c text;
BEGIN
  FOREACH c IN ARRAY ARRAY['avto_no_nulls', 'avto_texts_in_cp866', 'avto_line_fits_file'] LOOP
    BEGIN
      EXECUTE format('ALTER TABLE avto_records VALIDATE CONSTRAINT %I', c);
    EXCEPTION WHEN check_violation OR not_null_violation THEN
      NULL;
    END;
  END LOOP;
END $$;
UPDATE avto_schema SET version = )" +
         std::to_string(schema_version) + ";\n";
}

}  // namespace

std::string_view schema_sql() {
  // Built at the first call and kept until the program ends, so the returned view stays valid; C++
  // runs this initialization once even when threads call together.
  static const std::string text = make_schema();
  return text;
}

std::string_view upgrade_sql() {
  // The script has no transaction commands of its own: the caller must open and commit the
  // transaction, or a failure midway would leave the tables half upgraded.
  static const std::string text = make_upgrade();
  return text;
}

}  // namespace avto
