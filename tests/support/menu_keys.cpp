/*
 * Joins the keys of a menu choice into one string: pick(3, 1) gives down, down, Enter.
 */
#include "support/menu_keys.h"

#include "support/scripted_terminal.h"

namespace avto::test {

std::string pick(int n, int from) {
  std::string keys;
  for (const std::string& k : pick_keys(n, from, key::up, key::down, key::enter)) keys += k;
  return keys;
}

}  // namespace avto::test
