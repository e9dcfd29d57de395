#pragma once

#include <string>

namespace avto::test {

// The least a clerk's role needs on version 2's tables, as README gives
// them: it reads them all and changes records; the triggers write the rest.
inline std::string clerk_grants(const std::string& role) {
  return "GRANT SELECT ON avto_schema, avto_changes, avto_free_numbers TO " + role +
         "; GRANT SELECT, INSERT, UPDATE, DELETE ON avto_records TO " + role;
}

}  // namespace avto::test
