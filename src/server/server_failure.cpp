/*
 * Converts a ServerError into a FatalError, its kind choosing the error number and its reason's
 * wording carried along.
 */
#include "server/server_failure.h"

namespace avto {

namespace {

ErrorNumber error_number(ServerError::Kind kind) {
  using Kind = ServerError::Kind;
  switch (kind) {
    case Kind::unreachable:
      return ErrorNumber::server_unavailable;
    case Kind::read_only:
      return ErrorNumber::server_read_only;
    case Kind::full:
      return ErrorNumber::server_full;
    case Kind::unreadable:
      return ErrorNumber::server_rows_unreadable;
    // These three share one number, so only the reason's wording tells them apart afterwards.
    case Kind::newer_schema:
    case Kind::old_schema:
    case Kind::no_tables:
      return ErrorNumber::server_tables_unusable;
    // Listed rather than left to a default, so that compilers warning of unhandled enumerators
    // notice a new kind.
    case Kind::refused:
    case Kind::busy:
    case Kind::not_empty:
    case Kind::bad_record:
      break;
  }
  return ErrorNumber::server_refused;
}

}  // namespace

FatalError server_failure(const ServerError& error) {
  return FatalError(error_number(error.kind()), {}, {}, 0, error.reason_wording());
}

}  // namespace avto
