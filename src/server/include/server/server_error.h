#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "system/wording.h"

namespace avto {

// Why the server could not do what was asked: a few words of the program's,
// followed by libpq's or the server's own where they are what tells, and
// never a password.
class ServerError final : public std::runtime_error {
 public:
  enum class Kind {
    unreachable,  // no connection, or it broke: the next call connects again
    // The tables are of a version this program does not know: a newer one,
    // or none it ever made.
    newer_schema,
    old_schema,  // version 1's tables, which only their owner may upgrade
    no_tables,   // no tables, and the role may not create them
    // The server refused the connection (a wrong password or role, no
    // right to connect) or a statement (privileges, constraints).
    refused,
    // A read-only server (a standby, or a database set read-only) refused a
    // change.
    read_only,
    // The server, or the pooler before it, had no connection to spare: this
    // passes when others disconnect.
    full,
    busy,        // another client holds the record locked past the lock timeout
    unreadable,  // a row holds what a record cannot
    not_empty,   // an import into a register that holds records
    bad_record,  // a record the server cannot store (a NUL byte in a text)
  };

  ServerError(Kind kind, Wording reason)
      : std::runtime_error(reason.screen()), kind_(kind), reason_(std::move(reason)) {}
  Kind kind() const { return kind_; }
  std::string reason() const { return reason_.screen(); }  // in code page 866
  const Wording& reason_wording() const { return reason_; }

 private:
  Kind kind_;
  Wording reason_;
};

}  // namespace avto
